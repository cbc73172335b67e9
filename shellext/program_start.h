// Starting the programs the menu commands hand their work to.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A temporary file name as the /fileparam file needs it: in folder when that is an existing
// folder, else the system's temporary folder (with fall-backs), created empty.
std::wstring MakeTempFileName(const std::wstring& folder);

// Starts Marlox.exe beside the DLL with parameters; 1024 characters or more go through a
// /fileparam file. S_OK once started; a failure when the parameter file cannot be written or the
// program cannot be started (nothing is started then).
HRESULT StartMainProgram(const std::wstring& parameters);

// Hands paths to 7-Zip's GUI program beside the DLL through a named shared file list and waits
// until it has read the list (or ended). With wait, it waits for the program to end.
HRESULT StartCompression(const std::wstring& currentFolder, const std::wstring& archiveName,
                         const std::wstring& type, const std::vector<std::wstring>& paths,
                         bool dialog, bool wait);

// Compresses each folder into its own ZIP archive beside it, one after another, on a worker
// thread. Returns the thread's handle (the caller closes it), or nullptr when it did not start.
HANDLE StartCompressEachWorker(const std::wstring& currentFolder,
                               const std::vector<std::wstring>& paths);
