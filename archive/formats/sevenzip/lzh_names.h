// The Unicode names an LZH archive may hold beside its code-page ones: extended headers 0x44
// (file name) and 0x45 (folder name), UTF-16LE, written by Windows archivers that keep names no
// code page can spell (the code-page name is then a row of '_'). The codec library's LZH
// handler reads only the code-page names, so the bridge walks the headers itself for these.
#pragma once

#include <string>
#include <vector>

namespace sevenzip {

struct SLzhUnicodeName {
    bool hasName = false;
    bool hasFolder = false;
    std::wstring name;
    std::wstring folder;  // '\' separated, without a trailing separator
};

// One record per item in the order of the archive's headers, read the way the codec library
// reads them (levels 0 to 2, from the file's start, until a header that is no item). Empty
// when the file cannot be read.
std::vector<SLzhUnicodeName> ReadLzhUnicodeNames(const wchar_t* path);

}  // namespace sevenzip
