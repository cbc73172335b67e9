/*
 * Starts Windows programs for tests and keeps each one bounded in time through the CStartedProcess
 * handle owner. A process is made either from a program and an argument string or by taking over a
 * handle started elsewhere. Wait, Ends and WaitForWindow poll or block on that handle with time
 * limits. The destructor terminates whatever is still running, which is how RunProgram ends a
 * program that timed out.
 */
#include "support/process.h"

namespace test {

std::wstring Backslashes(std::wstring path) {
    for (wchar_t& c : path) {
        // Only '/' is changed; every other character, including existing backslashes, is kept.
        c = c == L'/' ? L'\\' : c;
    }
    return path;
}

CStartedProcess::CStartedProcess(const std::wstring& program, const std::wstring& arguments) {
    // The program is quoted so that a path with blanks stays one token. The arguments are used as
    // given, so the caller must quote them itself.
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // line.data() is passed as a writable buffer because CreateProcessW may modify the command
    // line. If the start fails, m_process stays null, so Started is false and Wait returns -1.
    if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &info)) {
        ::CloseHandle(info.hThread);
        m_process = info.hProcess;
        m_id = info.dwProcessId;
    }
}

CStartedProcess::CStartedProcess(HANDLE process)
    : m_process(process), m_id(process != nullptr ? ::GetProcessId(process) : 0) {}

CStartedProcess::~CStartedProcess() {
    if (m_process == nullptr) {
        return;
    }
    // A zero-time wait tells whether the process is still running. Only a running one is ended,
    // with exit code 99, and then waited for up to 10 seconds before the handle is closed.
    if (::WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(m_process, 99);
        ::WaitForSingleObject(m_process, 10000);
    }
    ::CloseHandle(m_process);
}

int CStartedProcess::Wait(DWORD timeoutMs) const {
    if (!Ends(timeoutMs)) {
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(m_process, &code);
    return static_cast<int>(code);
}

bool CStartedProcess::Ends(DWORD timeoutMs) const {
    // False for a process that never started, as well as on time-out.
    return m_process != nullptr && ::WaitForSingleObject(m_process, timeoutMs) == WAIT_OBJECT_0;
}

HWND CStartedProcess::WaitForWindow(const wchar_t* className, const std::wstring& title,
                                    TitleMatch match, DWORD timeoutMs) const {
    struct SFind {
        DWORD id;
        const wchar_t* className;
        // title is a reference to the caller's string; that is safe only because the enumeration
        // ends before this function returns.
        const std::wstring& title;
        TitleMatch match;
        HWND found;
    } find = {m_id, className, title, match, nullptr};
    auto matches = [](HWND window, LPARAM param) -> BOOL {
        auto* f = reinterpret_cast<SFind*>(param);
        DWORD id = 0;
        ::GetWindowThreadProcessId(window, &id);
        wchar_t name[64] = {};
        wchar_t text[1024] = {};
        ::GetClassNameW(window, name, 64);
        ::GetWindowTextW(window, text, 1024);
        std::wstring shown = text;
        // The prefix test compares the first title.size() characters, so a window title shorter
        // than the wanted prefix never matches.
        bool titled = f->title.empty() || (f->match == TitleMatch::kWhole
                                               ? shown == f->title
                                               : shown.compare(0, f->title.size(), f->title) == 0);
        if (id == f->id && ::IsWindowVisible(window) && std::wstring(name) == f->className &&
            titled) {
            f->found = window;
            // Returning FALSE stops EnumWindows at the first match.
            return FALSE;
        }
        return TRUE;
    };
    DWORD start = ::GetTickCount();
    while (m_process != nullptr) {
        ::EnumWindows(matches, reinterpret_cast<LPARAM>(&find));
        if (find.found != nullptr || ::WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0 ||
            ::GetTickCount() - start >= timeoutMs) {
            break;
        }
        ::Sleep(50);
    }
    return find.found;
}

int RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs) {
    // The temporary is destroyed after Wait, so a program still running after timeoutMs is
    // terminated before the -1 is returned.
    return CStartedProcess(program, arguments).Wait(timeoutMs);
}

}  // namespace test
