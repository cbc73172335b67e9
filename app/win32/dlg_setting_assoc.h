// The settings dialog's file association page (dialog 139): the seventeen extensions of the
// table as a check-box list, ticked where they open with this program (every one with
// "/setup"), two buttons that tick or untick them all, and the apply step the dialog's OK runs.
#pragma once

#include <cstdint>
#include <vector>

#include "app/logic/file_associations.h"
#include "app/win32/dialog.h"
#include "app/win32/registry_classes.h"

class CDlgSettingAssoc : public CDialog {
  public:
    CDlgSettingAssoc();

    // When a tick changed (or with "/setup"), every row is applied: ticked rows associated,
    // the others unassociated; otherwise nothing is touched.
    void ApplyAssociations();
    // Whether the list's ticks changed since the page opened (always with "/setup").
    bool IsChanged() const { return m_changed != 0; }
    // The ticks, one per row of the table.
    std::vector<bool> GetTicks() const;

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD notifyCode, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

  private:
    void SetAllTicks(bool ticked);

    CRegistryClasses m_registry;
    CFileAssociations m_associations;
    HWND m_list = nullptr;
    int32_t m_changed = 0;
};
