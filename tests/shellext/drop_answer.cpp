/*
 * Test-side helpers for the drag-out handshake. AnswerAsExplorer runs the helper program with a
 * result file of a unique name and parses the "HRESULT MILLISECONDS" line it leaves. ReadDropBlock
 * copies the named shared block, and FolderField decodes its UTF-16LE folder text from byte 2 on.
 * CMutexHolder and the two mutex functions take the named mutex on threads of their own; a mutex
 * can be taken again by the thread that owns it, so waits on the test thread would never show the
 * code under test being blocked.
 */
#include "shellext/drop_answer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "support/process.h"

namespace droptest {

namespace {

const wchar_t kMutexName[] = L"MarloxDragDropExtMutex";

// Runs the helper with arguments and waits for it at most a minute; its exit code, or -1.
int RunHelper(const std::wstring& arguments) {
    return test::RunProgram(test::Backslashes(MARLOX_DROP_ANSWER_EXE), arguments);
}

}  // namespace

SAnswer AnswerAsExplorer(const std::wstring& folder) {
    // The process id plus this counter give each call its own result file, even across test
    // processes run side by side.
    static std::atomic<int> serial{0};
    wchar_t temporary[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    const std::wstring resultPath = std::wstring(temporary) + L"drop-answer-" +
                                    std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(++serial) + L".txt";
    SAnswer answer;
    // A nonzero exit, -1 included, returns the default answer with ran still false.
    if (RunHelper(L"answer \"" + folder + L"\" \"" + resultPath + L"\"") != 0) {
        return answer;
    }
    FILE* file = _wfopen(resultPath.c_str(), L"r");
    if (file != nullptr) {
        unsigned long result = 0;
        // ran is true only when both fields parse; the result is read as hex, the way the helper
        // writes it with %08lX.
        answer.ran = std::fscanf(file, "%lx %llu", &result, &answer.milliseconds) == 2;
        answer.result = static_cast<HRESULT>(result);
        std::fclose(file);
    }
    ::DeleteFileW(resultPath.c_str());
    return answer;
}

bool AbandonMutexInAnotherProcess() {
    return RunHelper(L"abandon") == 0;
}

bool ReadDropBlock(BlockBytes* bytes) {
    HANDLE block = ::OpenFileMappingW(FILE_MAP_READ, FALSE, L"MarloxDragDropExtMapping");
    if (block == nullptr) {
        return false;
    }
    // Only bytes->size() bytes, 525, are mapped and copied.
    const void* view = ::MapViewOfFile(block, FILE_MAP_READ, 0, 0, bytes->size());
    if (view != nullptr) {
        std::memcpy(bytes->data(), view, bytes->size());
        ::UnmapViewOfFile(view);
    }
    ::CloseHandle(block);
    return view != nullptr;
}

std::wstring FolderField(const BlockBytes& bytes) {
    std::wstring text;
    // Bytes 0 and 1 are the two state bytes, so text starts at byte 2; it ends at the first zero
    // unit or when no full unit is left, so {1,2,'C',0,':',0,0,0} gives "C:".
    for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
        wchar_t unit = static_cast<wchar_t>(bytes[at] | (bytes[at + 1] << 8));
        if (unit == 0) {
            break;
        }
        text += unit;
    }
    return text;
}

CMutexHolder::CMutexHolder()
    : m_taken(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_thread([this] {
          // The thread opens or creates the same named mutex and waits up to 10 s; it signals
          // m_taken whether or not it got the mutex, so the constructor never waits out its 15 s.
          HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kMutexName);
          DWORD waited = ::WaitForSingleObject(mutex, 10000);
          ::SetEvent(m_taken);
          ::WaitForSingleObject(m_release, 60000);
          // The mutex is released only when this thread owns it; WAIT_ABANDONED also grants
          // ownership.
          if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
              ::ReleaseMutex(mutex);
          }
          ::CloseHandle(mutex);
      }) {
    ::WaitForSingleObject(m_taken, 15000);
}

CMutexHolder::~CMutexHolder() {
    Release();
    ::CloseHandle(m_taken);
    ::CloseHandle(m_release);
}

void CMutexHolder::Release() {
    // The joinable check makes a second Release, and the destructor's own call, do nothing.
    if (m_thread.joinable()) {
        ::SetEvent(m_release);
        m_thread.join();
    }
}

void AbandonMutexOnAThread() {
    std::thread([] {
        // CloseHandle does not release ownership, so the thread ends still owning the mutex and
        // leaves it abandoned for the next waiter.
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kMutexName);
        ::WaitForSingleObject(mutex, 10000);
        ::CloseHandle(mutex);
    }).join();
}

bool MutexIsFree() {
    bool free = false;
    std::thread([&free] {
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kMutexName);
        // The zero timeout tests without blocking; only WAIT_OBJECT_0 counts as free.
        if (::WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0) {
            free = true;
            ::ReleaseMutex(mutex);
        }
        ::CloseHandle(mutex);
    }).join();
    return free;
}

}  // namespace droptest
