/*
 * Finds this process's visible dialogs by title and drives them from a thread other than the one
 * running them. Title matching reads the title without sending anything to the dialog's thread.
 * Text reads and writes go through bounded SendMessageTimeout calls, and key presses and clicks
 * are posted, so a busy dialog thread makes a call return empty or late instead of blocking the
 * driver. RunModalWithDriver ties these together: the modal code runs on the calling thread, the
 * driver runs on a second thread, and a shared atomic flag tells that second thread when the modal
 * code has returned.
 */
#include "app/win32/window_driver.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace test {

namespace {

// Milliseconds each SendMessageTimeoutW call waits for the control's thread to answer.
constexpr UINT kAnswerTimeout = 5000;
constexpr int kCloseButton = 1011;  // "닫기" of the progress dialog

// Search state handed to FindOne through EnumWindows' LPARAM; found stays null when no window
// matches.
struct SSearch {
    std::wstring prefix;
    bool exact = false;
    HWND found = nullptr;
};

// The title without a message to the window's thread, which may be busy.
std::wstring RawTitle(HWND window) {
    // The buffer holds 511 characters plus the terminator; a longer title is cut, so an exact
    // match against it fails.
    wchar_t title[512] = {};
    ::InternalGetWindowText(window, title, 512);
    return title;
}

// The 16-character class buffer fits "#32770", the standard dialog class; a longer class name is
// cut and so never equals it.
bool IsOurDialog(HWND window) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    return process == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
           std::wstring(className) == L"#32770";
}

BOOL CALLBACK FindOne(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<SSearch*>(data);
    if (!IsOurDialog(window)) {
        return TRUE;
    }
    std::wstring title = RawTitle(window);
    // In prefix mode compare(0, n, prefix) takes at most n title characters, so "Ab" against the
    // prefix "Abc" compares unequal; an empty prefix matches the first dialog met.
    bool match = search->exact ? title == search->prefix
                               : title.compare(0, search->prefix.size(), search->prefix) == 0;
    if (match) {
        search->found = window;
        // Returning FALSE stops EnumWindows at the first match, so only one handle is ever
        // reported.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectOurs(HWND window, LPARAM data) {
    if (IsOurDialog(window)) {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    }
    return TRUE;
}

HWND Find(const std::wstring& text, bool exact) {
    SSearch search;
    search.prefix = text;
    search.exact = exact;
    ::EnumWindows(&FindOne, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

HWND WaitForDialog(const std::wstring& title, DWORD timeoutMs) {
    HWND found = nullptr;
    // The lambda stores the handle as a side effect, so the match from the successful poll is
    // returned; on timeout found is still null.
    WaitUntil([&] { return (found = Find(title, true)) != nullptr; }, timeoutMs);
    return found;
}

HWND FindDialogByPrefix(const std::wstring& prefix) {
    return Find(prefix, false);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        if (condition()) {
            return true;
        }
        // The condition is tested before the clock, so even a timeout of 0 tests it once; unsigned
        // subtraction keeps the elapsed time right when GetTickCount wraps.
        if (::GetTickCount() - start >= timeoutMs) {
            return false;
        }
        ::Sleep(10);
    }
}

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, kAnswerTimeout,
                               &length)) {
        return std::wstring();
    }
    // One extra slot for the terminator WM_GETTEXT writes: a length of 5 gives a 6-character
    // buffer, wParam 6, copied 5, and the resize below leaves 5 characters.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(),
                               reinterpret_cast<LPARAM>(text.data()), SMTO_BLOCK, kAnswerTimeout,
                               &copied)) {
        return std::wstring();
    }
    // The min keeps a larger reply from growing the string past the buffer and drops the
    // terminator slot.
    text.resize(std::min(static_cast<size_t>(copied), text.size() - 1));
    return text;
}

std::wstring ItemText(HWND dialog, int id) {
    return WindowText(::GetDlgItem(dialog, id));
}

void SetItemText(HWND dialog, int id, const std::wstring& text) {
    // The result is not checked; a control that does not answer within the timeout keeps its old
    // text.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(::GetDlgItem(dialog, id), WM_SETTEXT, 0,
                          reinterpret_cast<LPARAM>(text.c_str()), SMTO_BLOCK, kAnswerTimeout,
                          &ignored);
}

HWND FocusOf(HWND dialog) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    // Focus is kept per thread, so the dialog's own thread is looked up; a failing call gives
    // null.
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

void PressKey(HWND control, UINT key) {
    // The scan code goes into bits 16–23 and a repeat count of 1 into the low word; key up also
    // sets bits 30 and 31, so a scan code of 0x1C gives 0x001C0001 on key down and 0xC01C0001 on
    // key up.
    LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    ::PostMessageW(control, WM_KEYDOWN, key, scan | 1);
    ::PostMessageW(control, WM_KEYUP, key, scan | 1 | (LPARAM{3} << 30));
}

// Posted, so the caller does not wait on the dialog's thread; the lParam is the button's handle,
// as a real button sends it.
void Click(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

INT_PTR RunModalWithDriver(const std::function<INT_PTR()>& modal,
                           const std::function<void()>& driver) {
    // Captured by reference; the join below keeps these locals alive until the second thread has
    // finished.
    std::atomic<bool> ended{false};
    DWORD modalThread = ::GetCurrentThreadId();
    std::thread second([&] {
        driver();
        // Normally the dialog ends on its own now. A dialog that does not (a failure under
        // test) is closed so that the run goes on to report it.
        if (WaitUntil([&] { return ended.load(); }, 30000)) {
            return;
        }
        // Each round posts both clicks to each of the modal thread's dialogs, sleeps 200 ms, and
        // ends once the modal code has returned or after 60 s.
        WaitUntil(
            [&] {
                std::vector<HWND> dialogs;
                ::EnumWindows(&CollectOurs, reinterpret_cast<LPARAM>(&dialogs));
                for (HWND dialog : dialogs) {
                    if (::GetWindowThreadProcessId(dialog, nullptr) == modalThread) {
                        Click(dialog, kCloseButton);
                        Click(dialog, IDCANCEL);
                    }
                }
                ::Sleep(200);
                return ended.load();
            },
            60000);
    });
    INT_PTR result = modal();
    // Set only after the modal code returns, which ends the waits above; the join must come before
    // returning the result.
    ended.store(true);
    second.join();
    return result;
}

}  // namespace test
