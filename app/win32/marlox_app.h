// The application object: start-up in its fixed order (common controls, language file,
// settings, the stand-alone switches, locale, OLE, the hidden main window), the message loop,
// and the exit that saves the settings whatever happened before.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/win32/main_frame.h"

class CMarloxApp {
  public:
    // rawCommandLine: the text after the program name (GetRawCommandLine).
    explicit CMarloxApp(std::wstring rawCommandLine);
    ~CMarloxApp();
    CMarloxApp(const CMarloxApp&) = delete;
    CMarloxApp& operator=(const CMarloxApp&) = delete;

    // Start-up; false when the process is to end without entering the message loop (a
    // stand-alone switch ran, OLE failed, or the main window could not be made).
    bool InitInstance();
    // The message loop, the frame's shortcuts translated first; the quit code.
    int Run();
    // Saves the settings; run at every exit, also after InitInstance returned false.
    void ExitInstance();

    CMainFrame* GetMainFrame() { return m_frame.get(); }

  private:
    std::wstring m_rawCommandLine;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_oleInitialized = false;
};

// The command line after the program name (quoted or not) and the blanks that follow it, as the
// program's own command-line handling sees it.
std::wstring GetRawCommandLine(const wchar_t* fullCommandLine);
