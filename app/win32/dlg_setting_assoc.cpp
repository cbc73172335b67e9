/*
 * Shows one checkbox row per entry of kAssocRows and hands the ticks to m_associations when the
 * settings dialog is confirmed. Rows start ticked for extensions already associated with this
 * program, or all ticked in setup mode. m_changed records whether a tick changed since then;
 * ApplyAssociations does nothing without it, so opening and confirming leaves the associations as
 * they were.
 */
#include "app/win32/dlg_setting_assoc.h"

#include <commctrl.h>

#include "app/logic/app_settings.h"
#include "app/win32/module_folder.h"
#include "resources/resource.h"

CDlgSettingAssoc::CDlgSettingAssoc()
    : CDialog(IDD_SETTING_ASSOC), m_associations(&m_registry, MakeAssocStrings(GetModulePath())) {}

BOOL CDlgSettingAssoc::OnInitDialog() {
    m_list = GetItem(IDC_ASSOC_LIST);
    ::SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
                   LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const bool setupMode = GetSettings().setupMode != 0;
    for (int i = 0; i < kAssocRowCount; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(kAssocRows[i].typeName);
        int row = static_cast<int>(
            ::SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // A row that failed to insert (-1) gets no tick.
        if (row >= 0 && (setupMode || m_associations.IsAssociatedWithUs(kAssocRows[i].extension))) {
            ListView_SetCheckState(m_list, row, TRUE);
        }
    }
    // The ticks set above are where the page starts, not a change of the user's.
    m_changed = setupMode ? 1 : 0;
    return TRUE;
}

bool CDlgSettingAssoc::OnCommand(WORD id, WORD, HWND) {
    switch (id) {
        case IDOK:
        case IDCANCEL:
            // Enter and Escape belong to the settings dialog, not to its page.
            return true;
        case IDC_ASSOC_ALL:
            // ListView_SetCheckState changes each row's state image, so for every row whose tick
            // actually flips, the resulting LVN_ITEMCHANGED sets m_changed.
            SetAllTicks(true);
            return true;
        case IDC_ASSOC_NONE:
            SetAllTicks(false);
            return true;
        default:
            return false;
    }
}

INT_PTR CDlgSettingAssoc::OnMessage(UINT message, WPARAM, LPARAM lParam, bool* handled) {
    *handled = false;
    if (message != WM_NOTIFY) {
        return 0;
    }
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom == m_list && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Only a tick counts: selecting a row changes its state too, and applying all
        // seventeen rows for that would touch associations the user never asked about.
        if ((change->uChanged & LVIF_STATE) != 0 &&
            ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0) {
            m_changed = 1;
        }
        *handled = true;
    }
    return 0;
}

void CDlgSettingAssoc::SetAllTicks(bool ticked) {
    int count = static_cast<int>(::SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        ListView_SetCheckState(m_list, i, ticked ? TRUE : FALSE);
    }
}

std::vector<bool> CDlgSettingAssoc::GetTicks() const {
    // Row i stands for kAssocRows[i], since OnInitDialog inserted the rows in that order at their
    // own index.
    std::vector<bool> ticks(kAssocRowCount, false);
    for (int i = 0; i < kAssocRowCount; ++i) {
        ticks[i] = ListView_GetCheckState(m_list, i) != 0;
    }
    return ticks;
}

void CDlgSettingAssoc::ApplyAssociations() {
    // m_list stays null when the page was never created, leaving no ticks to read.
    if (m_changed == 0 || m_list == nullptr) {
        return;
    }
    m_associations.ApplyChoices(GetTicks());
}
