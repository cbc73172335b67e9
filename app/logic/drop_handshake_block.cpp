/*
 * Reads and writes the drag-out handshake block byte by byte. ArmDropBlock readies it,
 * AnswerDropBlock fills in the folder, and TakeDropAnswer reads the folder back and returns the
 * block to waiting. Folder text is kept as UTF-16 units, low byte first, whatever the width of
 * wchar_t: ToUtf16 converts it on the way in and the surrogate pairing in TakeDropAnswer on the
 * way out. These functions take no lock, so callers hold the handshake's mutex around each call.
 */
#include "app/logic/drop_handshake_block.h"

#include <vector>

namespace {

using namespace dropblock;

// Where wchar_t is 4 bytes, a code point above U+FFFF becomes a pair: U+1F600 minus 0x10000 is
// 0xF600, giving 0xD83D and 0xDE00.
std::vector<char16_t> ToUtf16(const std::wstring& text) {
    std::vector<char16_t> units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        auto code = static_cast<uint32_t>(c);
        if constexpr (sizeof(wchar_t) > 2) {
            if (code >= 0x10000 && code <= 0x10FFFF) {
                code -= 0x10000;
                units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
                continue;
            }
        }
        units.push_back(static_cast<char16_t>(code));
    }
    return units;
}

// index counts units from the start of the folder field, two bytes each, low byte first.
char16_t UnitAt(const uint8_t* block, size_t index) {
    const uint8_t* at = block + kFolderOffset + 2 * index;
    return static_cast<char16_t>(at[0] | (at[1] << 8));
}

void SetUnit(uint8_t* at, char16_t unit) {
    at[0] = static_cast<uint8_t>(unit & 0xFF);
    at[1] = static_cast<uint8_t>(unit >> 8);
}

}  // namespace

void ArmDropBlock(uint8_t* block) {
    block[kArmedOffset] = 1;
    block[kStateOffset] = kStateWaiting;
    // Only the first unit is cleared, which is enough for the field to read as an empty folder.
    SetUnit(block + kFolderOffset, 0);
}

bool AnswerDropBlock(uint8_t* block, const std::wstring& folder) {
    // Read as signed, a byte of 0x80 is -128 and is refused like 0.
    if (static_cast<int8_t>(block[kArmedOffset]) < 1) {
        return false;
    }
    block[kStateOffset] = kStateAnswered;
    const std::vector<char16_t> units = ToUtf16(folder);
    // Counted in UTF-16 units, not characters, since a surrogate pair uses two of the 260.
    if (units.size() > kFolderUnits) {
        return true;
    }
    // The whole field is rewritten, so no tail of a longer earlier answer survives past the new
    // text.
    for (size_t i = 0; i < kFolderUnits; ++i) {
        SetUnit(block + kFolderOffset + 2 * i, i < units.size() ? units[i] : 0);
    }
    SetUnit(block + kGuardOffset, 0);
    return true;
}

std::wstring TakeDropAnswer(uint8_t* block) {
    if (block[kStateOffset] != kStateAnswered) {
        return std::wstring();
    }
    block[kTakenOffset] = 0;
    // Whoever wrote the block last, the text ends with the field: a block without its zero unit
    // is never read past its end.
    std::u16string units;
    for (size_t i = 0; i < kFolderUnits; ++i) {
        char16_t unit = UnitAt(block, i);
        if (unit == 0) {
            break;
        }
        units += unit;
    }
    // The block waits again as soon as the units are copied, so a second call returns empty until
    // the next answer.
    block[kStateOffset] = kStateWaiting;
    std::wstring text;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        if constexpr (sizeof(wchar_t) > 2) {
            bool high = unit >= 0xD800 && unit <= 0xDBFF;
            if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) +
                                             (units[i + 1] - 0xDC00));
                ++i;
                continue;
            }
            if (high || (unit >= 0xDC00 && unit <= 0xDFFF)) {
                // A surrogate without its partner is no character in UTF-32.
                text += static_cast<wchar_t>(0xFFFD);
                continue;
            }
        }
        text += static_cast<wchar_t>(unit);
    }
    return text;
}
