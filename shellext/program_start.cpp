/*
 * Starts the processes that menu commands hand their work to. StartMainProgram launches the main
 * executable from the server folder and moves long parameter text into a temporary UTF-16LE file
 * made by MakeTempFileName. StartCompression passes the path list to the compression GUI through a
 * named file mapping and a named event, each given a freshly drawn free name. It then waits for
 * the process either to end or, with messages still dispatched, to signal or exit.
 * StartCompressEachWorker runs one StartCompression per path on a new thread, which holds its own
 * reference on the DLL until it exits.
 */
#include "shellext/program_start.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

#include "app/win32/debug_trace.h"
#include "shellext/command_builder.h"
#include "shellext/module.h"
#include "shellext/win32_probe.h"

namespace {

// How long Explorer's thread waits for 7-Zip to take the file list. 7-Zip reads it right after
// it starts; the wait keeps dispatching Explorer's window messages, so the window stays
// responsive, and it ends so that a 7-Zip that never signals cannot hang Explorer.
constexpr DWORD kCompressionReadTimeoutMs = 30000;

bool IsFolder(const std::wstring& path) {
    return CWin32PathProbe().IsFolder(path);
}

// Appends a backslash unless the text is empty or already ends in one, so an empty folder stays
// empty.
std::wstring WithSlash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

// c:\temp\, made when missing; c:\ when even that cannot be had.
std::wstring FallbackTempFolder() {
    ::CreateDirectoryW(L"c:\\temp", nullptr);
    // CreateDirectoryW's result is ignored. Whether the folder exists afterwards decides the
    // answer, whether it was made now or earlier.
    return IsFolder(L"c:\\temp") ? L"c:\\temp\\" : L"c:\\";
}

// Starts commandLine with default startup info and no inherited handles. It runs in folder or,
// when folder is empty, in the caller's current directory. On success the caller must close both
// handles in process.
bool StartProcess(const std::wstring& commandLine, const std::wstring& folder,
                  PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring mutableLine = commandLine;  // CreateProcessW may write into it
    return ::CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &process) != 0;
}

// The file is created or truncated. A short write stops the loop, and a failure to close also
// counts as failure.
bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // WriteFile takes a DWORD count, so at most 1 MiB is written per call. For 2,500,000 bytes
        // the chunks are 1,048,576, 1,048,576 and 402,848.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        ok = ::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    ok = ::CloseHandle(file) && ok;
    return ok;
}

// True only when HKCU\Software\7-ZIP has a LargePages value that is exactly four bytes long and
// not zero. A missing key or value gives false.
bool ReadLargePages() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\7-ZIP", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    DWORD value = 0;
    DWORD size = sizeof(value);
    bool set = ::RegQueryValueExW(key, L"LargePages", nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
               size == sizeof(value) && value != 0;
    ::RegCloseKey(key);
    return set;
}

// Waits for any of handles while dispatching the thread's window messages, at most timeoutMs.
bool WaitDispatching(const HANDLE* handles, DWORD count, DWORD timeoutMs) {
    // Works to a deadline, so time spent dispatching messages counts against timeoutMs, and each
    // wait gets only the time that remains.
    ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        ULONGLONG now = ::GetTickCount64();
        if (now >= end) {
            return false;
        }
        DWORD result = ::MsgWaitForMultipleObjects(count, handles, FALSE,
                                                   static_cast<DWORD>(end - now), QS_ALLINPUT);
        // A result below WAIT_OBJECT_0 + count names a signalled handle. Exactly WAIT_OBJECT_0 +
        // count means input arrived, which is dispatched before waiting again. With count 2,
        // results 0 and 1 return true, 2 loops, and anything else returns false.
        if (result < WAIT_OBJECT_0 + count) {
            return true;
        }
        if (result != WAIT_OBJECT_0 + count) {
            return false;  // time-out or failure
        }
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

// Holds what the worker thread needs. StartCompressEachWorker allocates it, and the thread owns it
// once started. module is the extra DLL reference the thread gives back when it exits.
struct CompressEachJob {
    std::wstring currentFolder;
    std::vector<std::wstring> paths;
    HMODULE module = nullptr;
};

DWORD WINAPI CompressEachThread(void* parameter) {
    std::unique_ptr<CompressEachJob> job(static_cast<CompressEachJob*>(parameter));
    CWin32PathProbe probe;
    for (const std::wstring& path : job->paths) {
        // Each path gets its own zip, named by MakeEachArchivePath. With dialog false and wait
        // true, each compression ends before the next starts. The results are not checked.
        std::wstring archive = MakeEachArchivePath(path, probe);
        StartCompression(job->currentFolder, archive, L"zip", {path}, false, true);
    }
    // The handle is copied out and the job freed first, because FreeLibraryAndExitThread does not
    // return and a destructor after it would never run.
    HMODULE module = job->module;
    job.reset();
    // The thread holds its own reference on the DLL, so Explorer cannot unload the code it runs.
    ::FreeLibraryAndExitThread(module, 0);
    return 0;
}

}  // namespace

std::wstring MakeTempFileName(const std::wstring& folder) {
    std::wstring directory;
    if (!folder.empty() && IsFolder(folder)) {
        directory = WithSlash(folder);
    } else {
        wchar_t buffer[MAX_PATH + 1];
        DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
        // GetTempPathW returns 0 on failure and the needed size when the buffer is too small, so
        // only a length from 1 to MAX_PATH is a usable result.
        if (length != 0 && length <= MAX_PATH) {
            directory = WithSlash(std::wstring(buffer, length));
        } else {
            directory = L"c:\\windows\\temp\\";
            if (!IsFolder(directory)) {
                directory = FallbackTempFolder();
            }
        }
    }
    // Tries up to 100 names. A name held by an existing file is skipped, and the first name
    // CreateFileW can create is returned as an empty file. At k 7 and tick count 1000 the name is
    // "t07003e8.tmp".
    for (int k = 0; k < 100; ++k) {
        wchar_t name[32];
        std::swprintf(name, 32, L"t%02d%05x.tmp", k,
                      static_cast<unsigned>(::GetTickCount() % 0xFFFFF));
        std::wstring path = directory + name;
        DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return path;
        }
    }
    // When all 100 tries fail, a rand()-based name in FallbackTempFolder's folder is returned
    // without being created or checked.
    wchar_t name[32];
    std::swprintf(name, 32, L"t%06x.tmp", static_cast<unsigned>(std::rand()));
    return FallbackTempFolder() + name;
}

HRESULT StartMainProgram(const std::wstring& parameters) {
    std::wstring program = GetServerFolder() + L"Marlox.exe";
    std::wstring actual = parameters;
    // Below kFileParamThreshold the parameters go on the command line. From that length on, they
    // are written to a temporary file as UTF-16LE bytes, and the command line carries only what
    // BuildFileParamParameters makes from the file's name.
    if (parameters.size() < kFileParamThreshold) {
        DebugTrace(L"CCMXContext::InvokeCommand-%ls %ls", (L"\"" + program + L"\"").c_str(),
                   parameters.c_str());
    } else {
        DebugTrace(L"CCMXContext::InvokeCommand -> /fileparam");
        std::wstring file = MakeTempFileName(std::wstring());
        if (!WriteWholeFile(file, ToUtf16LeBytes(parameters))) {
            // Started without its parameters the program would show an empty window instead of
            // extracting: the command fails and nothing is left behind.
            DWORD error = ::GetLastError();
            ::DeleteFileW(file.c_str());
            DebugTrace(L"CCMXContext::InvokeCommand - cannot write %ls", file.c_str());
            // A zero last error, as after a short write, gives E_FAIL, so this path never returns
            // S_OK.
            return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
        }
        actual = BuildFileParamParameters(file);
    }
    PROCESS_INFORMATION process{};
    // Both handles are closed at once and the program is not waited for. A failure to start is
    // only traced.
    if (StartProcess(BuildProgramCommandLine(program, actual), std::wstring(), process)) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    } else {
        DebugTrace(L"CCMXContext::InvokeCommand - CreateProcess failed: %lu", ::GetLastError());
    }
    return S_OK;
}

HRESULT StartCompression(const std::wstring& currentFolder, const std::wstring& archiveName,
                         const std::wstring& type, const std::vector<std::wstring>& paths,
                         bool dialog, bool wait) {
    // Once the mapping and event names below are filled in, the request is handed whole to
    // BuildCompressionCommandLine.
    CompressionRequest request;
    request.program = GetServerFolder() + L"7zG64.exe";
    request.listBytes = GetCompressionFileListBytes(paths);
    request.type = type;
    request.dialog = dialog;
    request.largePages = ReadLargePages();
    request.archiveName = archiveName;

    // Names are drawn until one is free; a name clash is rare, so a few hundred tries are plenty.
    const int kMaxNameTries = 1000;
    // A name is drawn again only when CreateFileMappingW opened an existing mapping
    // (ERROR_ALREADY_EXISTS). That handle is closed, so the list never goes into a mapping made by
    // someone else. Any outright failure returns E_FAIL.
    HANDLE section = nullptr;
    std::srand(::GetTickCount());
    for (int i = 0; i < kMaxNameTries && section == nullptr; ++i) {
        request.sectionName = L"7zCompressMapping" + std::to_wstring(std::rand());
        // The mapping is backed by the paging file and sized listBytes, split into its high and
        // low DWORDs.
        section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                       static_cast<DWORD>(uint64_t(request.listBytes) >> 32),
                                       static_cast<DWORD>(request.listBytes),
                                       request.sectionName.c_str());
        if (section == nullptr) {
            return E_FAIL;
        }
        if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(section);
            section = nullptr;
        }
    }
    if (section == nullptr) {
        return E_FAIL;
    }
    // The event is manual-reset and starts unsignalled. Name clashes are handled as for the
    // mapping, and the mapping is closed on every failure path.
    HANDLE event = nullptr;
    std::srand(::GetTickCount());
    for (int i = 0; i < kMaxNameTries && event == nullptr; ++i) {
        request.eventName = L"7zCompressMappingEndEvent" + std::to_wstring(std::rand());
        event = ::CreateEventW(nullptr, TRUE, FALSE, request.eventName.c_str());
        if (event == nullptr) {
            DWORD error = ::GetLastError();
            ::CloseHandle(section);
            return HRESULT_FROM_WIN32(error);
        }
        if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(event);
            event = nullptr;
        }
    }
    if (event == nullptr) {
        ::CloseHandle(section);
        return E_FAIL;
    }

    HRESULT result = S_OK;
    // The whole mapping is mapped for writing, and the list is copied in before the process
    // starts, so it is complete whenever the child reads it. The copy needs the list's byte size
    // to be no more than listBytes.
    void* view = ::MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, request.listBytes);
    if (view == nullptr) {
        result = E_FAIL;
    } else {
        std::vector<uint16_t> list = BuildCompressionFileList(paths);
        std::memcpy(view, list.data(), list.size() * sizeof(uint16_t));
        std::wstring commandLine = BuildCompressionCommandLine(request);
        PROCESS_INFORMATION process{};
        if (!StartProcess(commandLine, currentFolder, process)) {
            result = HRESULT_FROM_WIN32(::GetLastError());
        } else {
            ::CloseHandle(process.hThread);
            if (wait) {
                // The compress-each worker: one archive after the other, off Explorer's thread.
                ::WaitForSingleObject(process.hProcess, INFINITE);
            } else {
                // Waits for whichever comes first, the process ending or the event being set, for
                // at most kCompressionReadTimeoutMs. A time-out is only traced, and the view,
                // mapping and event are released anyway.
                HANDLE handles[2] = {process.hProcess, event};
                if (!WaitDispatching(handles, 2, kCompressionReadTimeoutMs)) {
                    DebugTrace(L"StartCompression: 7-Zip did not take the list in time");
                }
            }
            ::CloseHandle(process.hProcess);
        }
        ::UnmapViewOfFile(view);
    }
    ::CloseHandle(section);
    ::CloseHandle(event);
    return result;
}

HANDLE StartCompressEachWorker(const std::wstring& currentFolder,
                               const std::vector<std::wstring>& paths) {
    // The job is allocated on the heap because it must outlive this call. The paths are copied, so
    // the caller's vector may go away.
    auto job = std::make_unique<CompressEachJob>();
    job->currentFolder = currentFolder;
    job->paths = paths;
    // Without the unchanged-refcount flag, this adds a reference to the module that contains
    // CompressEachThread. The thread gives that reference back when it exits.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&CompressEachThread), &job->module)) {
        return nullptr;
    }
    HMODULE module = job->module;
    HANDLE thread = ::CreateThread(nullptr, 0, CompressEachThread, job.get(), 0, nullptr);
    // If the thread cannot start, the reference is given back here and the unique_ptr frees the
    // job.
    if (thread == nullptr) {
        ::FreeLibrary(module);
        return nullptr;
    }
    job.release();  // the thread owns it now
    return thread;
}
