/*
 * Builds the settings dialog from a tab control and two child dialog pages placed over its display
 * area, with one page shown per selected tab. On OK the association page applies its ticks before
 * the Explorer menu page stores its choices, and the dialog ends; cancel ends it without touching
 * either page.
 */
#include "app/win32/dlg_setting.h"

#include <commctrl.h>

#include "resources/resource.h"

namespace {

const wchar_t* const kTabTitles[] = {L"확장자 연결", L"탐색기 메뉴"};

}  // namespace

CDlgSetting::CDlgSetting() : CDialog(IDD_SETTING) {}

BOOL CDlgSetting::OnInitDialog() {
    m_tab = GetItem(IDC_SETTING_TAB);
    // Two tabs, matching the two entries of kTabTitles and the two pages that ShowPage switches.
    for (int i = 0; i < 2; ++i) {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(kTabTitles[i]);
        ::SendMessageW(m_tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    // The pages are the dialog's children laid over the tab control's display area, so that
    // the dialog's keyboard handling reaches their controls.
    RECT area = {};
    ::GetWindowRect(m_tab, &area);
    ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&area), 2);
    ::SendMessageW(m_tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (CDialog* page :
         {static_cast<CDialog*>(&m_assocPage), static_cast<CDialog*>(&m_contextPage)}) {
        HWND window = page->Create(m_hwnd);
        if (window != nullptr) {
            ::SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
                           area.bottom - area.top, SWP_NOACTIVATE);
        }
    }
    ShowPage(0);
    return TRUE;
}

void CDlgSetting::ShowPage(int index) {
    HWND pages[] = {m_assocPage.GetHwnd(), m_contextPage.GetHwnd()};
    for (int i = 0; i < 2; ++i) {
        if (pages[i] != nullptr) {
            ::ShowWindow(pages[i], i == index ? SW_SHOW : SW_HIDE);
        }
    }
}

bool CDlgSetting::OnCommand(WORD id, WORD, HWND) {
    switch (id) {
        case IDOK:
            m_assocPage.ApplyAssociations();
            m_contextPage.StoreSettings();
            EndDialog(IDOK);
            return true;
        case IDCANCEL:
            EndDialog(IDCANCEL);
            return true;
        default:
            return false;
    }
}

INT_PTR CDlgSetting::OnMessage(UINT message, WPARAM, LPARAM lParam, bool* handled) {
    *handled = false;
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == m_tab && header->code == TCN_SELCHANGE) {
            // TCM_GETCURSEL gives -1 when no tab is selected, which hides both pages.
            ShowPage(static_cast<int>(::SendMessageW(m_tab, TCM_GETCURSEL, 0, 0)));
            *handled = true;
        }
    }
    return 0;
}

void ShowSettingsDialog(HWND owner) {
    CDlgSetting dialog;
    dialog.DoModal(owner);
}
