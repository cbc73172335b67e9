#include "app/win32/shell_extension_interface.h"

#include <objbase.h>

#include "app/logic/drop_handshake_block.h"

namespace {

const CLSID kExtensionClass = {
    0x5397C38F, 0x7884, 0x46C5, {0xB6, 0x35, 0x69, 0xB2, 0x17, 0x7E, 0x02, 0xC4}};

// The user-interface thread waits no longer than this for the extension to finish an answer.
constexpr DWORD kMutexWaitMs = 250;

uint8_t* MapBlock(HANDLE block) {
    return static_cast<uint8_t*>(
        ::MapViewOfFile(block, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, dropblock::kSize));
}

}  // namespace

CShellExtensionInterface::CShellExtensionInterface() {
    void* instance = nullptr;
    if (SUCCEEDED(::CoCreateInstance(kExtensionClass, nullptr,
                                     CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                     &instance)) &&
        instance != nullptr) {
        m_extension = static_cast<IUnknown*>(instance);
        m_mutex = ::CreateMutexW(nullptr, FALSE, dropblock::kMutexName);
    }
}

CShellExtensionInterface::~CShellExtensionInterface() {
    if (m_extension != nullptr) {
        m_extension->Release();
        ::CoFreeUnusedLibraries();
    }
    if (m_block != nullptr) {
        ::CloseHandle(m_block);
    }
    if (m_mutex != nullptr) {
        ::CloseHandle(m_mutex);
    }
}

bool CShellExtensionInterface::LockMutex() {
    DWORD waited = ::WaitForSingleObject(m_mutex, kMutexWaitMs);
    if (waited == WAIT_OBJECT_0) {
        return true;
    }
    // An owner that ended without releasing leaves the block in a state nobody vouches for: that
    // counts as not obtained, but the mutex the wait handed over is given back, or both sides
    // would wait in vain from now on.
    if (waited == WAIT_ABANDONED) {
        ::ReleaseMutex(m_mutex);
    }
    return false;
}

bool CShellExtensionInterface::ArmDropHandshake() {
    if (m_extension == nullptr || m_mutex == nullptr) {
        return false;
    }
    // Arming happens once per view; a second call arms the block already held.
    if (m_block == nullptr) {
        m_block = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(dropblock::kSize), dropblock::kBlockName);
        if (m_block == nullptr) {
            return false;
        }
    }
    uint8_t* view = MapBlock(m_block);
    if (view == nullptr) {
        ::CloseHandle(m_block);
        m_block = nullptr;
        return false;
    }
    if (!LockMutex()) {
        ::UnmapViewOfFile(view);
        return false;
    }
    ArmDropBlock(view);
    ::ReleaseMutex(m_mutex);
    ::UnmapViewOfFile(view);
    return true;
}

std::wstring CShellExtensionInterface::FetchDropFolder() {
    if (m_extension == nullptr || m_mutex == nullptr || m_block == nullptr) {
        return std::wstring();
    }
    uint8_t* view = MapBlock(m_block);
    if (view == nullptr) {
        ::CloseHandle(m_block);
        m_block = nullptr;
        return std::wstring();
    }
    if (!LockMutex()) {
        ::UnmapViewOfFile(view);
        return std::wstring();
    }
    std::wstring folder = TakeDropAnswer(view);
    ::ReleaseMutex(m_mutex);
    ::UnmapViewOfFile(view);
    return folder;
}
