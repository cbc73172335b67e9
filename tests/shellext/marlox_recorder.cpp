// TEST DOUBLE for Marlox.exe: the shell extension's tests put this program beside MXShell64.dll
// under the name Marlox.exe. It writes the command line it was started with, as one UTF-8 line,
// to recorded-command-lines.txt in its own folder and ends. The tests check the command lines
// the extension starts the main program with; they switch to the real program once it is built
// in this tree.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t self[MAX_PATH * 4] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    std::wstring folder(self, length);
    folder.erase(folder.find_last_of(L'\\') + 1);
    std::wstring line = ::GetCommandLineW();
    int size = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(),
                          size, nullptr, nullptr);
    bytes += '\n';
    // Several starts may come at once: append under a named mutex.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"MarloxRecorderTestDouble");
    ::WaitForSingleObject(mutex, 10000);
    HANDLE file = ::CreateFileW((folder + L"recorded-command-lines.txt").c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    return 0;
}
