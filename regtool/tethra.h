// The registration tool's work, apart from its entry point so that tests drive it in-process
// (its messages go through the message box seam).
#pragma once

#include <string>

// Loads the DLL and calls DllRegisterServer or DllUnregisterServer; true exactly when the call
// returned S_OK.
bool RunServerRegistration(const std::wstring& dllPath, bool registering);

// Ends Explorer (its windows first, then its processes) and starts it again.
void RestartExplorer();

// Runs one command line (program path first) and returns the process exit code.
int RunTethra(const wchar_t* commandLine);
