// The settings dialog (dialog 138): a tab control with the file association page and the
// Explorer menu page. "확인" applies the associations first, then stores the menu choices into
// the settings; "취소" applies nothing. Its caller saves the settings afterwards.
#pragma once

#include "app/win32/dialog.h"
#include "app/win32/dlg_setting_assoc.h"
#include "app/win32/dlg_setting_context.h"

class CDlgSetting : public CDialog {
  public:
    CDlgSetting();

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD notifyCode, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

  private:
    // Shows the page of the tab at index and hides the other.
    void ShowPage(int index);

    CDlgSettingAssoc m_assocPage;
    CDlgSettingContext m_contextPage;
    HWND m_tab = nullptr;
};

// Runs the settings dialog modally over owner (null: a window of its own, for "/setup").
void ShowSettingsDialog(HWND owner);
