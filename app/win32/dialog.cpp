/*
 * Ties each dialog window to its CDialog object: DoModal and Create pass this as the creation
 * parameter, WM_INITDIALOG stores it in DWLP_USER, and each later message finds it there and goes
 * through HandleMessage to the virtual handlers. WM_NCDESTROY clears both that pointer and m_hwnd
 * before OnDestroyed runs. m_modal, set by whichever of DoModal or Create started the dialog,
 * decides whether EndDialog ends a modal loop or destroys the window.
 */
#include "app/win32/dialog.h"

CDialog::~CDialog() {
    if (m_hwnd != nullptr && !m_modal) {
        // DWLP_USER is cleared first so that the messages DestroyWindow sends find no pointer to
        // an object that is being destroyed.
        HWND window = m_hwnd;
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        m_hwnd = nullptr;
        ::DestroyWindow(window);
    }
}

INT_PTR CDialog::DoModal(HWND owner) {
    // Set before the window exists, because EndDialog chooses between ending the modal loop and
    // destroying the window by this flag.
    m_modal = true;
    return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), owner,
                             &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

HWND CDialog::Create(HWND parent) {
    m_modal = false;
    return ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), parent,
                                &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

bool CDialog::OnCommand(WORD id, WORD, HWND) {
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(id);
        return true;
    }
    return false;
}

INT_PTR CDialog::OnMessage(UINT, WPARAM, LPARAM, bool* handled) {
    *handled = false;
    return 0;
}

void CDialog::EndDialog(INT_PTR result) {
    if (m_modal) {
        ::EndDialog(m_hwnd, result);
    } else {
        ::DestroyWindow(m_hwnd);
    }
}

void CDialog::SetItemText(int id, const wchar_t* text) {
    ::SetDlgItemTextW(m_hwnd, id, text);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialog* self = nullptr;
    // Messages that come before WM_INITDIALOG find DWLP_USER still 0 and get FALSE below.
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->m_hwnd = hwnd;
    } else {
        self = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    if (self == nullptr) {
        return FALSE;
    }
    // A window procedure must never let an exception through to the system: whatever a
    // handler throws (running out of memory, mostly) ends here and the message counts as
    // unhandled.
    try {
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        return FALSE;
    }
}

INT_PTR CDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND:
            return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))
                       ? TRUE
                       : FALSE;
        // From here on no message reaches this object.
        case WM_NCDESTROY: {
            ::SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
            m_hwnd = nullptr;
            OnDestroyed();
            return FALSE;
        }
        default: {
            bool handled = false;
            INT_PTR result = OnMessage(message, wParam, lParam, &handled);
            // FALSE leaves the message to the system's default dialog processing.
            return handled ? result : FALSE;
        }
    }
}
