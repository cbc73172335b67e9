// Win32 files and folders for the Windows build.
#include <windows.h>

#include "archive/platform/files.h"

namespace vek::platform {
namespace {

// CreateFile reports failure as INVALID_HANDLE_VALUE rather than null, so a handle from it goes
// through here and callers need to test only against kInvalidFile.
FileHandle FromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kInvalidFile : static_cast<FileHandle>(handle);
}

HANDLE ToHandle(FileHandle file) {
    return static_cast<HANDLE>(file);
}

// Another program may hold the archive open: try ever wider sharing before giving up.
constexpr DWORD kSharingModes[] = {
    FILE_SHARE_READ | FILE_SHARE_DELETE,
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
    FILE_SHARE_READ | FILE_SHARE_WRITE,
};

}  // namespace

// The three sharing modes are tried in the order of kSharingModes. Only when all of them fail does
// lastResort add one more attempt, asking for no sharing and without the sequential-scan hint;
// without it the failure is returned at once.
FileHandle OpenFileForReading(const wchar_t* path, bool lastResort) {
    for (DWORD share : kSharingModes) {
        HANDLE h = ::CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            return FromHandle(h);
        }
    }
    if (!lastResort) {
        return kInvalidFile;
    }
    return FromHandle(::CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The same sharing order for a path in the system's ANSI code page, but with no exclusive last
// attempt.
FileHandle OpenFileForReadingA(const char* path) {
    for (DWORD share : kSharingModes) {
        HANDLE h = ::CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            return FromHandle(h);
        }
    }
    return kInvalidFile;
}

// CREATE_ALWAYS empties an existing file or makes a new one; while it is open, others may read or
// delete it but not write to it.
FileHandle CreateFileForWriting(const wchar_t* path) {
    return FromHandle(::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

FileHandle CreateFileForWritingA(const char* path) {
    return FromHandle(::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// CREATE_NEW fails when anything already has that name. alreadyExists must not be null and is
// always written: for an existing path the result is kInvalidFile with *alreadyExists true, and
// for success or any other error it is false.
FileHandle CreateNewFileForWriting(const wchar_t* path, bool* alreadyExists) {
    HANDLE h = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    *alreadyExists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return FromHandle(h);
}

// An existing file at to is replaced. Without MOVEFILE_COPY_ALLOWED, a move between different
// volumes fails rather than copying.
bool MoveFileReplacing(const wchar_t* from, const wchar_t* to) {
    return ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// done is written even when the read fails. A successful read of 0 bytes on a synchronous handle
// means the end of the file.
bool ReadFileData(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
    DWORD got = 0;
    BOOL ok = ::ReadFile(ToHandle(file), buffer, count, &got, nullptr);
    *done = got;
    return ok != FALSE;
}

bool ReadFileDataAt(FileHandle file, int64_t position, void* buffer, uint32_t count,
                    uint32_t* done) {
    *done = 0;
    // A negative position is refused with nothing read.
    if (position < 0) {
        return false;
    }
    // A synchronous handle reads at the OVERLAPPED structure's offset and returns when done.
    OVERLAPPED at = {};
    // The 64-bit position is split into two 32-bit halves; for example 0x100000010 gives Offset
    // 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
    DWORD got = 0;
    if (!::ReadFile(ToHandle(file), buffer, count, &got, &at)) {
        // At or past the end: nothing, as a plain read there gives.
        return ::GetLastError() == ERROR_HANDLE_EOF;
    }
    *done = got;
    return true;
}

bool WriteFileData(FileHandle file, const void* data, uint32_t count, uint32_t* done) {
    DWORD put = 0;
    BOOL ok = ::WriteFile(ToHandle(file), data, count, &put, nullptr);
    *done = put;
    return ok != FALSE;
}

// Moving past the end of the file is allowed and only later reads or writes show it; a negative
// position makes SetFilePointerEx fail.
bool SeekFile(FileHandle file, int64_t positionFromStart) {
    LARGE_INTEGER distance;
    distance.QuadPart = positionFromStart;
    return ::SetFilePointerEx(ToHandle(file), distance, nullptr, FILE_BEGIN) != FALSE;
}

// *size is left untouched when the size cannot be read.
bool QueryFileSize(FileHandle file, uint64_t* size) {
    LARGE_INTEGER value;
    if (!::GetFileSizeEx(ToHandle(file), &value)) {
        return false;
    }
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

// Passing the result of a failed open is allowed and does nothing.
void CloseFile(FileHandle file) {
    if (file != kInvalidFile) {
        ::CloseHandle(ToHandle(file));
    }
}

bool SetLastWriteTime(FileHandle file, int64_t fileTime) {
    // FILETIMEs of 2^63 or more are not times (all ones even means "leave it unchanged").
    if (fileTime < 0) {
        return false;
    }
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(fileTime) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(fileTime) >> 32);
    // The creation and access times are passed as null, so they stay as they are; only the last
    // write time changes.
    return ::SetFileTime(ToHandle(file), nullptr, nullptr, &ft) != FALSE;
}

// attributes go straight to Windows, so they must be FILE_ATTRIBUTE_ values.
bool SetPathAttributes(const wchar_t* path, uint32_t attributes) {
    return ::SetFileAttributesW(path, attributes) != FALSE;
}

// This is true for files and folders alike, and any failure to read the attributes counts as not
// existing.
bool PathExists(const wchar_t* path) {
    return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const wchar_t* path) {
    DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Only one level is created: the call fails when the parent is missing or the folder already
// exists.
bool CreateFolder(const wchar_t* path) {
    return ::CreateDirectoryW(path, nullptr) != FALSE;
}

bool RemoveFile(const wchar_t* path) {
    return ::DeleteFileW(path) != FALSE;
}

}  // namespace vek::platform
