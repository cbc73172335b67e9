#include "app/win32/dlg_license.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "resources/resource.h"

namespace {

// The notices are ours and a few pages long; a file far beyond that is not the notices file,
// and the edit control could not show it anyway.
constexpr LONGLONG kMaxNoticesSize = 4LL * 1024 * 1024;

// The whole file, or nothing when it cannot be read.
std::string ReadWholeFile(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string bytes;
    LARGE_INTEGER size = {};
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxNoticesSize) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
            read = 0;
        }
        bytes.resize(read);
    }
    ::CloseHandle(file);
    return bytes;
}

}  // namespace

CDlgLicense::CDlgLicense(std::wstring path) : CDialog(IDD_LICENSE), m_path(std::move(path)) {}

std::wstring CDlgLicense::ToDisplayText(const std::string& bytes) {
    if (bytes.empty()) {
        return std::wstring();
    }
    int length =
        ::MultiByteToWideChar(949, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(949, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                          length);
    // An edit control breaks lines only at CR LF: drop every CR, then end each line with CR LF.
    std::wstring text;
    text.reserve(wide.size() + wide.size() / 16);
    for (wchar_t c : wide) {
        if (c == L'\r') {
            continue;
        }
        if (c == L'\n') {
            text += L'\r';
        }
        text += c;
    }
    return text;
}

BOOL CDlgLicense::OnInitDialog() {
    HWND edit = GetItem(IDC_LICENSE_TEXT);
    // The whole file is shown: the notices must not be cut at the edit control's default limit.
    ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowTextW(edit, ToDisplayText(ReadWholeFile(m_path)).c_str());
    // Focus on the text for scrolling with the keyboard, without selecting all of it.
    ::SetFocus(edit);
    ::SendMessageW(edit, EM_SETSEL, 0, 0);
    return FALSE;
}
