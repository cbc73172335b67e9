#include "app/win32/debug_trace.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>

void DebugTrace(const wchar_t* format, ...) {
    HWND receiver = ::FindWindowW(L"#32770", L"XRecv");
    if (receiver == nullptr) {
        return;
    }
    wchar_t text[4097];
    va_list args;
    va_start(args, format);
    int length = std::vswprintf(text, 4097, format, args);
    va_end(args);
    if (length < 0) {
        // Too long for the buffer: what fitted is sent.
        text[4096] = L'\0';
        length = static_cast<int>(std::wcslen(text));
    }
    COPYDATASTRUCT data;
    data.dwData = 1;
    data.cbData = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
    data.lpData = text;
    // A receiver that hangs must not hang us: the trace is for developers.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                          SMTO_ABORTIFHUNG, 1000, &result);
}
