// The settings dialog's Explorer menu page (dialog 140): one check box per command the shell
// extension may put in Explorer's context menu, set from the settings when the page opens and
// stored into them only when the settings dialog is confirmed.
#pragma once

#include "app/win32/dialog.h"

class CDlgSettingContext : public CDialog {
  public:
    CDlgSettingContext();

    // Each setting takes its check box's state.
    void StoreSettings();

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD notifyCode, HWND control) override;
};
