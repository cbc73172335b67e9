// Which commands a selected path may get depends on its name: archives can be extracted and
// programs opened in the main program.
#pragma once

#include <string>

enum class NameClass { None, Archive, Program };

// The extension (from the last '.', lower-cased) looked up in the archive and program lists.
NameClass GetNameClass(const std::wstring& path);
