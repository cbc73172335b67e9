// Shared by the handshake tests and the drag-out tests: Explorer's part of the drag-out handshake
// played by a second process (test_drop_answer.exe), the block read back byte by byte, and the
// handshake's mutex held or abandoned by a thread of the test.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>

namespace droptest {

using BlockBytes = std::array<uint8_t, 525>;

struct SAnswer {
    bool ran = false;  // the helper ran to its end and reported
    HRESULT result = E_FAIL;
    unsigned long long milliseconds = 0;  // how long Initialize took
};

// The extension, created in a process of its own, initialised for a drop of virtual files into
// folder ("::drives": the computer folder, which has no file-system path).
SAnswer AnswerAsExplorer(const std::wstring& folder);
// A process that takes the mutex and ends without releasing it; true when it did.
bool AbandonMutexInAnotherProcess();

// The block as it is now; false when no block of that name exists.
bool ReadDropBlock(BlockBytes* bytes);
// The folder field's text up to its first zero unit.
std::wstring FolderField(const BlockBytes& bytes);

// Holds the handshake's mutex on a thread of its own from construction until Release (or the
// end of its life).
class CMutexHolder {
  public:
    CMutexHolder();
    ~CMutexHolder();
    void Release();

  private:
    HANDLE m_taken;
    HANDLE m_release;
    std::thread m_thread;
};

// A thread that takes the mutex and ends while holding it.
void AbandonMutexOnAThread();
// Whether a thread other than the caller's gets the mutex at once (it gives it back).
bool MutexIsFree();

}  // namespace droptest
