#include "app/win32/dlg_errmsg.h"

#include <richedit.h>

#include "resources/resource.h"

namespace {

// The text control has no identifier in the resource script: it is made at run time.
constexpr int kLogControlId = 2012;

}  // namespace

CDlgErrMsg::CDlgErrMsg(const std::wstring& errorText)
    : CDialog(IDD_ERRMSG), m_errorText(errorText) {}

CDlgErrMsg::~CDlgErrMsg() = default;

BOOL CDlgErrMsg::OnInitDialog() {
    // The text control takes exactly the place the template keeps for it, so that the layout
    // lives in the resource script.
    HWND placeholder = GetItem(IDC_ERRMSG_PLACEHOLDER);
    RECT rect = {};
    if (placeholder != nullptr) {
        ::GetWindowRect(placeholder, &rect);
        ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&rect), 2);
    } else {
        ::GetClientRect(m_hwnd, &rect);
    }
    if (m_log.Create(m_hwnd, rect, kLogControlId)) {
        // Tab order: where the placeholder stands.
        if (placeholder != nullptr) {
            ::SetWindowPos(m_log.GetHwnd(), placeholder, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        m_log.AppendTagged(m_errorText);
        // Scrolled to the top: the first errors are usually the cause of the later ones.
        CHARRANGE start = {0, 0};
        ::SendMessageW(m_log.GetHwnd(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
        ::SendMessageW(m_log.GetHwnd(), EM_SCROLLCARET, 0, 0);
    }
    // A job started from Explorer or by a drop may end while another program is in front.
    ::SetForegroundWindow(m_hwnd);
    return TRUE;
}
