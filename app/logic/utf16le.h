// UTF-16LE bytes from files (the language file, the parameter file) as wide text on either
// system: wchar_t is UTF-16 on Windows and UTF-32 on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes little-endian UTF-16 up to the first zero character or the end of the bytes; an odd
// last byte is no character and is left out. On Linux a surrogate pair becomes one character and
// a lone surrogate becomes U+FFFD; on Windows the units are kept as they are.
std::wstring DecodeUtf16Le(const uint8_t* data, size_t length);
