// The rows and the summary that "marlox list" prints.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/core/entry.h"

namespace cli {

// Column texts of one entry: name, size, packed size, modified (local time), CRC, method,
// encryption, attributes. formatType is the archive's detected format: the single-stream formats
// leave the method at 0 although their entry is compressed.
std::vector<std::wstring> DescribeEntry(const SVekEntry& entry, int formatType);

// The whole table with its header, columns aligned, one line per entry, handed to write in
// pieces of whole lines as it is made (write may change the piece). Names show separator
// where the library has '\\'.
void WriteListing(const SVekEntryList& entries, int formatType, wchar_t separator,
                  const std::function<void(std::wstring&)>& write);
// The same table as one text.
std::wstring FormatListing(const SVekEntryList& entries, int formatType);

// "Files: 3  Folders: 1  Total size: 1.4MB", as the main window's status bar sums it up.
std::wstring FormatSummary(const SVekEntryList& entries);

// "Comment: " and the archive's comment, every line break made a plain "\n"; empty
// when the archive has none.
std::wstring FormatComment(const std::wstring& comment);

// Columns a text takes on a terminal: East Asian wide characters take two.
size_t DisplayWidth(const std::wstring& text);

}  // namespace cli
