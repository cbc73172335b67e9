/*
 * Carries out what the command line asks: RunTethra tokenizes and plans the line, then shows the
 * usage, restarts Explorer, or loads the named DLL and calls its registration export, reporting
 * the outcome in message boxes. A restart posts WM_QUIT to the shell windows and waits for
 * Explorer to exit. It then closes CabinetWClass and WorkerW windows, terminates any explorer.exe
 * still running, and starts a new one.
 */
#include "regtool/tethra.h"

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include "app/win32/message_box.h"
#include "regtool/tethra_args.h"
#include "regtool/tokenizer.h"

namespace {

const wchar_t kTitle[] = L"Tethra";
const wchar_t kUsage[] =
    L"사용법: \r\n Tethra32/64.exe [/u] [/s] dllPathName\r\n Tethra32/64.exe /restartexplorer";

// A window that takes WM_CLOSE without closing would keep the close loop going for ever.
const int kMaxCloseAttempts = 50;

void ShowMessage(const wchar_t* text) {
    ShowMessageBox(nullptr, text, kTitle, MB_OK);
}

// Case-insensitive match on the executable name only, so any process with that name counts,
// whatever its folder.
bool IsExplorer(const wchar_t* name) {
    return ::lstrcmpiW(name, L"explorer.exe") == 0;
}

// True while a process named explorer.exe runs; false also when no snapshot can be taken.
bool ExplorerRuns() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found;
         more = ::Process32NextW(snapshot, &entry)) {
        found = IsExplorer(entry.szExeFile);
    }
    ::CloseHandle(snapshot);
    return found;
}

// FindWindowW returns one window at a time, so the loop asks the first remaining window to close
// and then looks again. It stops when none is left, when a WM_CLOSE is not answered within 2
// seconds, or after kMaxCloseAttempts.
void CloseWindowsOfClass(const wchar_t* className) {
    for (int attempt = 0; attempt < kMaxCloseAttempts; ++attempt) {
        HWND window = ::FindWindowW(className, nullptr);
        if (window == nullptr) {
            return;
        }
        DWORD_PTR result = 0;
        if (::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 2000, &result) == 0) {
            return;
        }
    }
}

void TerminateExplorers() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD self = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        // The tool's own process is skipped; a process that cannot be opened for termination is
        // left running.
        if (IsExplorer(entry.szExeFile) && entry.th32ProcessID != self) {
            HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
            if (process != nullptr) {
                ::TerminateProcess(process, 0);
                ::CloseHandle(process);
            }
        }
    }
    ::CloseHandle(snapshot);
}

}  // namespace

// A missing export counts as E_FAIL, and any result other than S_OK, S_FALSE included, is a
// failure; the module is freed before returning.
bool RunServerRegistration(const std::wstring& dllPath, bool registering) {
    HMODULE module = ::LoadLibraryW(dllPath.c_str());
    if (module == nullptr) {
        return false;
    }
    using ServerFunction = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = reinterpret_cast<ServerFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DllRegisterServer")));
    auto unregisterServer = reinterpret_cast<ServerFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DllUnregisterServer")));
    ServerFunction function = registering ? registerServer : unregisterServer;
    HRESULT result = function != nullptr ? function() : E_FAIL;
    ::FreeLibrary(module);
    return result == S_OK;
}

void RestartExplorer() {
    if (HWND progman = ::FindWindowW(L"Progman", nullptr)) {
        ::PostMessageW(progman, WM_QUIT, 0, 0);
    }
    ::Sleep(300);
    if (HWND tray = ::FindWindowW(L"Shell_TrayWnd", nullptr)) {
        ::PostMessageW(tray, WM_QUIT, 0, 0);
    }
    // Waits at most about one second, in 100 ms steps, for explorer.exe to exit after the quit
    // messages.
    for (int i = 0; i < 10; ++i) {
        ::Sleep(100);
        if (!ExplorerRuns()) {
            break;
        }
    }
    ::Sleep(100);
    CloseWindowsOfClass(L"CabinetWClass");
    CloseWindowsOfClass(L"WorkerW");
    ::Sleep(2000);
    // Processes still running after their windows were closed are ended by force before the new
    // Explorer starts.
    TerminateExplorers();
    ::ShellExecuteW(nullptr, L"open", L"explorer.exe", L"", L"", SW_SHOWNORMAL);
}

int RunTethra(const wchar_t* commandLine) {
    if (commandLine == nullptr) {
        return 1;
    }
    TethraPlan plan = PlanTethra(TokenizeCommandLine(commandLine));
    switch (plan.action) {
        case TethraPlan::Action::Usage:
            ShowMessage(kUsage);
            break;
        case TethraPlan::Action::RestartExplorer:
            RestartExplorer();
            break;
        case TethraPlan::Action::Register: {
            // A path cut at the token limit names some other file: it is never loaded.
            bool ok =
                !plan.dllPathTruncated && RunServerRegistration(plan.dllPath, !plan.unregister);
            // A failed registration is reported even with /s; an unregistration reports only
            // success, and only without /s.
            if (!plan.unregister) {
                if (!ok) {
                    ShowMessage(L"Tethra failed.");
                } else if (!plan.silent) {
                    ShowMessage(L"Tethra successed.");
                }
            } else if (ok && !plan.silent) {
                ShowMessage(L"UnTethra successed.");
            }
            break;
        }
        case TethraPlan::Action::Nothing:
            break;
    }
    // The exit code is 0 for every plan, whatever the outcome; only a null command line gives 1.
    return 0;
}
