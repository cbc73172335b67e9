/*
 * Decodes a buffer of little-endian UTF-16 bytes into a std::wstring, stopping at the first zero
 * unit or at the last whole pair of bytes. With a 2-byte wchar_t each unit is copied as it is;
 * otherwise surrogate pairs are joined into one code point and any surrogate left alone becomes
 * U+FFFD.
 */
#include "app/logic/utf16le.h"

std::wstring DecodeUtf16Le(const uint8_t* data, size_t length) {
    std::wstring text;
    text.reserve(length / 2);
    for (size_t i = 0; i + 1 < length; i += 2) {
        char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        if constexpr (sizeof(wchar_t) == 2) {
            text += static_cast<wchar_t>(unit);
            continue;
        }
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 3 < length) {
            char16_t next = static_cast<char16_t>(data[i + 2] | (data[i + 3] << 8));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                char32_t combined = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                    (static_cast<char32_t>(next) - 0xDC00);
                text += static_cast<wchar_t>(combined);
                // Steps past the low unit just used; the loop's own step then moves on to the next
                // pair.
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner is no character in UTF-32.
        text += (high || low) ? static_cast<wchar_t>(0xFFFD) : static_cast<wchar_t>(unit);
    }
    return text;
}
