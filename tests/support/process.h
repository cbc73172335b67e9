// Programs the Windows tests start: as a user or Explorer would, bounded in time, and never left
// running after their test.
#pragma once

#include <windows.h>

#include <string>

namespace test {

// A path as Windows writes it: '/' becomes '\'.
std::wstring Backslashes(std::wstring path);

enum class TitleMatch { kWhole, kPrefix };

// A started program; ended at the end of its scope if it is still running then.
class CStartedProcess {
  public:
    // Runs program with arguments: the command line is the quoted program, a space, arguments.
    CStartedProcess(const std::wstring& program, const std::wstring& arguments);
    // Takes over a process handle somebody else started (ShellExecuteEx, say).
    explicit CStartedProcess(HANDLE process);
    ~CStartedProcess();
    CStartedProcess(const CStartedProcess&) = delete;
    CStartedProcess& operator=(const CStartedProcess&) = delete;

    bool Started() const { return m_process != nullptr; }
    DWORD Id() const { return m_id; }
    HANDLE Handle() const { return m_process; }
    // The exit code, or -1 when it did not start or did not end within timeoutMs.
    int Wait(DWORD timeoutMs = 60000) const;
    // Whether the process ended by itself within timeoutMs.
    bool Ends(DWORD timeoutMs = 60000) const;
    // A visible top-level window of the process with the class and the title (the whole title
    // or its beginning; an empty title matches any); null when none appeared within timeoutMs or
    // the process ended first.
    HWND WaitForWindow(const wchar_t* className, const std::wstring& title,
                       TitleMatch match = TitleMatch::kWhole, DWORD timeoutMs = 30000) const;

  private:
    HANDLE m_process = nullptr;
    DWORD m_id = 0;
};

// Runs program with arguments and waits for it at most timeoutMs: its exit code, or -1 when it
// did not start or end in time (then it is ended).
int RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs = 60000);

}  // namespace test
