/*
 * Sets the process up once for all window tests. It also offers helpers that pump messages for a
 * bounded time, read text back from list views, status bars, menus and toolbars, find visible
 * dialogs of this process, and record message boxes and shell opens through observers that live as
 * long as the recorder object. FrameTest ties them together for each test: it resets the settings,
 * starts a DialogWatchdog and creates the frame. On teardown it stops the watchdog before
 * destroying the frame, pumps the leftover messages, and removes the scratch folder last. The
 * watchdog thread waits on a manual-reset event and, once the timeout passes, cancels every
 * visible dialog every 500 ms until Stop signals the event.
 */
#include "app/win32/window_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <ole2.h>

#include <clocale>

#include "app/logic/app_settings.h"
#include "app/logic/build_info.h"
#include "app/logic/language_pack.h"
#include "app/win32/color_log_ctrl.h"
#include "app/win32/message_box.h"
#include "app/win32/module_folder.h"
#include "app/win32/shell_open.h"

namespace wintest {

namespace {

// The process as the program's start-up leaves it: every test window reads the same language
// file, locale and OLE state as Marlox.exe does.
class ProgramEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls = {};
        controls.dwSize = sizeof(controls);
        controls.dwICC = ICC_WIN95_CLASSES | ICC_COOL_CLASSES | ICC_BAR_CLASSES |
                         ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES;
        ::InitCommonControlsEx(&controls);
        LoadRichEditLibrary();
        const std::wstring language = GetModuleFolder() + L"Korean.ini";
        GetLanguagePack().Load(language.c_str(), language.c_str());
        std::setlocale(LC_ALL, "");
        // Remembered so that TearDown uninitializes only after a successful OleInitialize;
        // S_FALSE, returned when the thread was already initialized, also counts as success and is
        // balanced as well.
        m_ole = SUCCEEDED(::OleInitialize(nullptr));
    }
    void TearDown() override {
        if (m_ole) {
            ::OleUninitialize();
        }
    }

  private:
    bool m_ole = false;
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

// title and owner are filters; found stays null when nothing matches.
struct SFindDialog {
    const wchar_t* title;  // or null: any title
    HWND owner;            // or null: any owner
    HWND found;
};

BOOL CALLBACK FindDialogProc(HWND window, LPARAM param) {
    auto* find = reinterpret_cast<SFindDialog*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    // The cheap checks come first, so only candidate dialogs have their title read, through
    // WindowText, which asks the dialog's own thread.
    if (process == ::GetCurrentProcessId() && std::wstring(className) == L"#32770" &&
        ::IsWindowVisible(window) &&
        (find->title == nullptr || WindowText(window) == find->title) &&
        (find->owner == nullptr || ::GetWindow(window, GW_OWNER) == find->owner)) {
        find->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Declared here so that WaitForOwnedDialog, which comes before the definition, can call it.
HWND FindDialog(const wchar_t* title, HWND owner, int timeoutMs);

void PumpFor(int ms) {
    DWORD start = ::GetTickCount();
    // A do-while, so the queue is drained at least once even when ms is zero or negative; the int
    // cast makes the unsigned elapsed time comparable with ms.
    do {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(5);
    } while (static_cast<int>(::GetTickCount() - start) < ms);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // Tested after the queue is drained, so done sees what the handled messages changed; a
        // timeout of 0 still gives one drain and one test.
        if (done()) {
            return true;
        }
        if (static_cast<int>(::GetTickCount() - start) >= timeoutMs) {
            return false;
        }
        ::Sleep(5);
    }
}

int ListRowCount(HWND list) {
    return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

std::wstring ListText(HWND list, int row, int column) {
    // List texts longer than 1023 characters come back cut.
    wchar_t text[1024] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1024;
    ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::vector<std::wstring> ListRows(HWND list) {
    std::vector<std::wstring> rows;
    // The row count is read again on each pass; each row joins columns 0, 1 and 2 with '|'.
    for (int row = 0; row < ListRowCount(list); ++row) {
        rows.push_back(ListText(list, row, 0) + L"|" + ListText(list, row, 1) + L"|" +
                       ListText(list, row, 2));
    }
    return rows;
}

std::wstring StatusText(HWND statusBar, int pane) {
    // The low word of the reply is the length without the terminator; the buffer gets one slot
    // more, and the resize drops that slot again.
    int length = LOWORD(::SendMessageW(statusBar, SB_GETTEXTLENGTHW, pane, 0));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(statusBar, SB_GETTEXTW, pane, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::wstring MenuItemText(HMENU menu, int position) {
    wchar_t text[256] = {};
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 256;
    // TRUE makes position a zero-based index rather than a command id; an invalid position gives
    // an empty string.
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) {
        return std::wstring();
    }
    return text;
}

std::wstring ToolbarButtonText(HWND toolbar, int command) {
    wchar_t text[256] = {};
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT;
    info.pszText = text;
    info.cchText = 256;
    ::SendMessageW(toolbar, TB_GETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info));
    return text;
}

MessageBoxRecorder::MessageBoxRecorder() {
    // The observer captures this, so the destructor clears it before m_boxes is destroyed; each
    // box is answered IDOK without being shown.
    SetMessageBoxObserver(
        [this](HWND owner, const std::wstring& text, const std::wstring& title, UINT) {
            m_boxes.push_back(SShownBox{owner, text, title});
            return IDOK;
        });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxObserver(nullptr);
}

std::vector<std::wstring> MessageBoxRecorder::Texts() const {
    std::vector<std::wstring> texts;
    for (const SShownBox& box : m_boxes) {
        texts.push_back(box.text);
    }
    return texts;
}

ShellOpenRecorder::ShellOpenRecorder(INT_PTR answer) {
    // answer is copied into the lambda; the default of 33 is the first value above 32.
    SetShellOpenObserver([this, answer](HWND, const std::wstring& target) {
        m_targets.push_back(target);
        return answer;
    });
}

ShellOpenRecorder::~ShellOpenRecorder() {
    SetShellOpenObserver(nullptr);
}

HWND WaitForOwnedDialog(HWND owner, int timeoutMs) {
    return FindDialog(nullptr, owner, timeoutMs);
}

HWND FindDialog(const wchar_t* title, HWND owner, int timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        // Rebuilt on each pass, so a handle from an earlier pass is never returned.
        SFindDialog find = {title, owner, nullptr};
        ::EnumWindows(&FindDialogProc, reinterpret_cast<LPARAM>(&find));
        if (find.found != nullptr) {
            return find.found;
        }
        // The enumeration runs before the clock is checked, so a timeout of 0 still finds a dialog
        // that is already visible.
        if (static_cast<int>(::GetTickCount() - start) >= timeoutMs) {
            return nullptr;
        }
        ::Sleep(10);
    }
}

BOOL CALLBACK CancelDialogProc(HWND window, LPARAM param) {
    auto* closed = reinterpret_cast<std::vector<std::wstring>*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    if (process == ::GetCurrentProcessId() && std::wstring(className) == L"#32770" &&
        ::IsWindowVisible(window)) {
        // The title is recorded before both posts; a dialog that is still visible on the next 500
        // ms round is cancelled and recorded again, so a title can appear more than once.
        closed->push_back(WindowText(window));
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

// Members are built in declaration order, m_stop and m_closed before m_thread, so the thread never
// sees an unmade event or vector; the manual-reset event stays signaled once set.
DialogWatchdog::DialogWatchdog(int timeoutMs)
    : m_stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread([this, timeoutMs] {
          // A Stop before the timeout ends the wait early, and the thread returns without touching
          // any dialog.
          if (::WaitForSingleObject(m_stop, static_cast<DWORD>(timeoutMs)) != WAIT_TIMEOUT) {
              return;
          }
          do {
              ::EnumWindows(&CancelDialogProc, reinterpret_cast<LPARAM>(&m_closed));
          } while (::WaitForSingleObject(m_stop, 500) == WAIT_TIMEOUT);
      }) {}

DialogWatchdog::~DialogWatchdog() {
    Stop();
    ::CloseHandle(m_stop);
}

// After the join only this thread touches m_closed; a second call skips the join and returns the
// same list, which lets the destructor call it after TearDown has.
std::vector<std::wstring> DialogWatchdog::Stop() {
    if (m_thread.joinable()) {
        ::SetEvent(m_stop);
        m_thread.join();
    }
    return m_closed;
}

void FrameTest::SetUp() {
    // Reset before the frame is created, so the frame reads no settings left by an earlier test.
    GetSettings() = AppSettings();
    // Started before the frame, so a dialog shown during creation is covered too.
    m_watchdog = std::make_unique<DialogWatchdog>();
    CreateFrame(L"");
}

void FrameTest::TearDown() {
    // Stopped before the frame is destroyed, so it cannot cancel a dialog shown during
    // destruction; each title it closed is reported as a failure, and TearDown carries on.
    for (const std::wstring& title : m_watchdog->Stop()) {
        ADD_FAILURE() << "a dialog nobody answered had to be closed: "
                      << ::testing::PrintToString(title);
    }
    m_watchdog.reset();
    m_frame.reset();
    // Whatever the destroyed windows left queued is handled here, not in the next test.
    PumpFor(10);
    m_scratch.reset();
    GetSettings() = AppSettings();
}

void FrameTest::CreateFrame(const std::wstring& rawCommandLine) {
    // The old frame is destroyed before the new one is made; on failure ASSERT_TRUE returns from
    // this void method before m_view and m_list are set.
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(m_frame->Create(rawCommandLine));
    m_view = &m_frame->GetView();
    m_list = m_view->GetList();
}

test::ScratchFolder& FrameTest::Scratch() {
    // Created on first use only; TearDown resets it after the frame.
    if (m_scratch == nullptr) {
        m_scratch = std::make_unique<test::ScratchFolder>();
    }
    return *m_scratch;
}

std::wstring EmptyTitle() {
    // The build date followed by ", x64", inside parentheses.
    return L"Marlox #1(" + GetBuildDate() + L", x64)";
}

}  // namespace wintest
