// The COM server's module state: its instance handle, the counts of live objects and locks that
// decide when Explorer may unload the DLL, and the DLL's own path.
#pragma once

#include <windows.h>

#include <string>

HINSTANCE GetServerInstance();

// Live objects and server locks (IClassFactory::LockServer, worker threads). The DLL may be
// unloaded only when both are zero.
void ServerAddRef();
void ServerRelease();
LONG GetServerReferenceCount();

// The DLL's full path, and its folder ending with '\'.
std::wstring GetServerPath();
std::wstring GetServerFolder();
