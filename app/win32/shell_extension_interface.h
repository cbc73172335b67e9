// The main program's side of the drag-out handshake. An instance of the shell extension's COM
// class shows that the extension is registered (and keeps its DLL loaded); the named mutex and
// the 525-byte named block are where the extension, run by Explorer for the folder that received
// a drop of our placeholder files, leaves that folder for us to fetch after the drag.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <string>

class CShellExtensionInterface {
  public:
    // COM must be initialised on the thread. Without the extension every operation returns at
    // once.
    CShellExtensionInterface();
    ~CShellExtensionInterface();
    CShellExtensionInterface(const CShellExtensionInterface&) = delete;
    CShellExtensionInterface& operator=(const CShellExtensionInterface&) = delete;

    // Whether an instance of the extension's class was obtained.
    bool HasExtension() const { return m_extension != nullptr; }

    // Creates (or opens, when another instance of the program made it) the block and arms it;
    // false when the extension is missing or the block could not be created, mapped or locked.
    bool ArmDropHandshake();
    // The folder the extension reported since the last fetch, or empty.
    std::wstring FetchDropFolder();

  private:
    // The mutex within the handshake's bound; false (and not held) otherwise.
    bool LockMutex();

    IUnknown* m_extension = nullptr;
    HANDLE m_mutex = nullptr;
    HANDLE m_block = nullptr;
};
