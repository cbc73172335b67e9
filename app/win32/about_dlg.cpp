/*
 * Runs the about box. On opening it fills the version line, the home-page button opens the address
 * through the shell, and every other command goes to the base dialog.
 */
#include "app/win32/about_dlg.h"

#include "app/win32/program_texts.h"
#include "app/win32/shell_open.h"
#include "resources/resource.h"

const wchar_t kHomePageAddress[] = L"https://marlox.example.org/";

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog() {
    SetItemText(IDC_ABOUT_VERSION, FormatVersionLine().c_str());
    return TRUE;
}

bool CAboutDlg::OnCommand(WORD id, WORD notifyCode, HWND control) {
    if (id == IDC_HOMEPAGE) {
        ShellOpen(m_hwnd, kHomePageAddress);
        return true;
    }
    return CDialog::OnCommand(id, notifyCode, control);
}
