// The system's conversions without the ASCII shortcut, which MapsAsciiToItself asks to find out
// whether the shortcut holds. Each platform's code page file defines them.
#pragma once

#include <cstddef>
#include <string>

namespace vek::platform {

bool FullMultiByteToWide(int codePage, const char* bytes, size_t length, std::wstring& out);
bool FullWideToMultiByte(int codePage, const wchar_t* text, size_t length, std::string& out);

}  // namespace vek::platform
