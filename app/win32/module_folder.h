// The folder of the running program, where its language file, version file and notices lie.
#pragma once

#include <string>

// The program file's full path cut after its last '\' (so it ends with '\'); computed once.
const std::wstring& GetModuleFolder();
