#include "shellext/drop_report.h"

#include "app/logic/drop_handshake_block.h"

namespace {

// Explorer's thread waits no longer than this for the main program to finish with the block.
constexpr DWORD kMutexWaitMs = 1000;

}  // namespace

void ReportDropFolder(HANDLE mutex, const std::wstring& folder) {
    if (mutex == nullptr) {
        return;
    }
    // A mutex left abandoned by a program that ended while holding it is ours now; an answer
    // writes the state and the whole folder field, so whatever that program left half done is
    // overwritten: the answer goes ahead.
    if (::WaitForSingleObject(mutex, kMutexWaitMs) == WAIT_TIMEOUT) {
        return;
    }
    HANDLE block = ::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, dropblock::kBlockName);
    if (block == nullptr) {
        // The main program is not running, or never armed.
        ::ReleaseMutex(mutex);
        return;
    }
    auto* view =
        static_cast<uint8_t*>(::MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, dropblock::kSize));
    if (view == nullptr) {
        ::CloseHandle(block);
        ::ReleaseMutex(mutex);
        return;
    }
    AnswerDropBlock(view, folder);
    ::UnmapViewOfFile(view);
    ::CloseHandle(block);
    ::ReleaseMutex(mutex);
}
