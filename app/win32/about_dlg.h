// The about box (dialog 102): the program's name, build number, build date and platform, and a
// button that opens the program's home page in the browser.
#pragma once

#include "app/win32/dialog.h"

// The program's home page.
extern const wchar_t kHomePageAddress[];

class CAboutDlg : public CDialog {
  public:
    CAboutDlg();

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD notifyCode, HWND control) override;
};
