// The target folder dialog (dialog 131, "압축 풀기"): a folder tree of the shell namespace and a
// path field; the extract button takes whatever path the field holds.
#pragma once

#include <string>

#include "app/win32/dialog.h"

class CDlgSelectTargetDirectory : public CDialog {
  public:
    CDlgSelectTargetDirectory();
    ~CDlgSelectTargetDirectory() override;
    // The path shown first (default "c:\").
    void SetInitialPath(const std::wstring& path) { m_path = path; }
    // IDOK with the chosen path in GetPath(), IDCANCEL when the user cancelled.
    INT_PTR Ask(HWND owner) { return DoModal(owner); }
    const std::wstring& GetPath() const { return m_path; }

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD notifyCode, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

  private:
    std::wstring m_path = L"c:\\";
};
