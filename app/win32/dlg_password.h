// The password dialog (dialog 136): asks for an archive's password, shown as '*' when the
// settings say bHidePassword.
#pragma once

#include <string>

#include "app/win32/dialog.h"

class CDlgPassword : public CDialog {
  public:
    CDlgPassword();
    ~CDlgPassword() override;
    // IDOK when the user confirmed; the text is then in GetPassword().
    INT_PTR Ask(HWND owner) { return DoModal(owner); }
    const std::wstring& GetPassword() const { return m_password; }

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD notifyCode, HWND control) override;

  private:
    std::wstring m_password;
};
