#include "app/win32/dlg_password.h"

#include <vector>

#include "app/logic/app_settings.h"
#include "resources/resource.h"

CDlgPassword::CDlgPassword() : CDialog(IDD_PASSWORD) {}

CDlgPassword::~CDlgPassword() {
    // The password leaves no copy in freed memory.
    ::SecureZeroMemory(&m_password[0], m_password.size() * sizeof(wchar_t));
}

BOOL CDlgPassword::OnInitDialog() {
    HWND edit = GetItem(IDC_PASSWORD_EDIT);
    ::SendMessageW(edit, EM_SETPASSWORDCHAR, GetSettings().bHidePassword ? L'*' : 0, 0);
    ::SetFocus(edit);
    // The focus is set here; the system must not move it to the first control.
    return FALSE;
}

bool CDlgPassword::OnCommand(WORD id, WORD notifyCode, HWND control) {
    if (id == IDOK) {
        HWND edit = GetItem(IDC_PASSWORD_EDIT);
        int length = ::GetWindowTextLengthW(edit);
        std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
        ::GetWindowTextW(edit, text.data(), length + 1);
        m_password.assign(text.data());
        ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
        EndDialog(IDOK);
        return true;
    }
    return CDialog::OnCommand(id, notifyCode, control);
}
