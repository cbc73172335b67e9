/*
 * Pairs each context-menu check box with an integer member of the settings through a table of
 * member pointers, so that loading and storing walk the same rows. OnInitDialog ticks the boxes
 * from the settings, and StoreSettings writes each box back as 0 or 1. A new box needs one table
 * row to be both shown and saved.
 */
#include "app/win32/dlg_setting_context.h"

#include <cstdint>

#include "app/logic/app_settings.h"
#include "resources/resource.h"

namespace {

// One table row: the check box's control id and a pointer to the AppSettings member it mirrors.
struct SMenuCheckBox {
    int id;
    int32_t AppSettings::*setting;
};

const SMenuCheckBox kCheckBoxes[] = {
    {IDC_CTX_EXTRACT_HERE, &AppSettings::bShell_Archive_ExtractHere},
    {IDC_CTX_EXTRACT_AUTO, &AppSettings::bShell_Archive_ExtractAuto},
    {IDC_CTX_EXTRACT_SUBFOLDER, &AppSettings::bShell_Archive_ExtractSubFolder},
    {IDC_CTX_OPEN_MARLOX, &AppSettings::bShell_Archive_OpenMarlox},
    {IDC_CTX_ZIP, &AppSettings::bShell_Archive_Zip},
    {IDC_CTX_MULTI_FOLDER, &AppSettings::bShell_Archive_MultiFolder},
    {IDC_CTX_7ZIP_UI, &AppSettings::bShell_Archive_7ZipUI},
    {IDC_CTX_NEW_FOLDER, &AppSettings::bShell_Folder_NewFolder},
    {IDC_CTX_OPEN_CMD, &AppSettings::bShell_Folder_OpenCmd},
    {IDC_CTX_SUBMENU, &AppSettings::bShell_ShowSubmenu},
    {IDC_CTX_HIDE_ICON, &AppSettings::bShell_HideIcon},
};

}  // namespace

CDlgSettingContext::CDlgSettingContext() : CDialog(IDD_SETTING_CONTEXT) {}

BOOL CDlgSettingContext::OnInitDialog() {
    const AppSettings& settings = GetSettings();
    for (const SMenuCheckBox& box : kCheckBoxes) {
        // Any value other than 0 counts as set, whatever wrote it.
        ::CheckDlgButton(m_hwnd, box.id, settings.*box.setting != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    return TRUE;
}

bool CDlgSettingContext::OnCommand(WORD id, WORD notifyCode, HWND control) {
    if (id == IDOK || id == IDCANCEL) {
        // Enter and Escape belong to the settings dialog, not to its page.
        return true;
    }
    return CDialog::OnCommand(id, notifyCode, control);
}

void CDlgSettingContext::StoreSettings() {
    // Without a page window there are no boxes to read, so every setting keeps its value.
    if (m_hwnd == nullptr) {
        return;
    }
    AppSettings& settings = GetSettings();
    for (const SMenuCheckBox& box : kCheckBoxes) {
        // Stores exactly 1 or 0, so a setting that held some other non-zero value reads 1 after
        // the page is stored.
        settings.*box.setting = ::IsDlgButtonChecked(m_hwnd, box.id) == BST_CHECKED ? 1 : 0;
    }
}
