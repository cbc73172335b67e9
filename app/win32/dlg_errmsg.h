// The error list shown after a job with errors (dialog 137): the coloured text of every error
// line in a rich-edit control.
#pragma once

#include <string>

#include "app/win32/color_log_ctrl.h"
#include "app/win32/dialog.h"

class CDlgErrMsg : public CDialog {
  public:
    explicit CDlgErrMsg(const std::wstring& errorText);
    ~CDlgErrMsg() override;
    INT_PTR Show(HWND owner) { return DoModal(owner); }

  protected:
    BOOL OnInitDialog() override;

  private:
    std::wstring m_errorText;
    ColorLogCtrl m_log{100};
};
