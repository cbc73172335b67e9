// The running program's file and folder: its language file, version file and notices lie beside
// it, and file associations name it.
#pragma once

#include <string>

// The program file's full path; computed once.
const std::wstring& GetModulePath();

// The program file's full path cut after its last '\' (so it ends with '\'); computed once.
const std::wstring& GetModuleFolder();
