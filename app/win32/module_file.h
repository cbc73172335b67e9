// The file a loaded module was loaded from, for the main program and the shell extension alike.
#pragma once

#include <windows.h>

#include <string>

// The full path of module's file (null: the running program's), however long it is; empty when
// the system does not say (or the path is longer than any the system allows).
std::wstring ModuleFileName(HMODULE module);
