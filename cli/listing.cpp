#include "cli/listing.h"

#include <algorithm>
#include <ctime>
#include <cwchar>
#include <string_view>

#include "app/logic/size_format.h"
#include "archive/core/format_detection.h"
#include "archive/core/size_sum.h"
#include "archive/core/time_conversion.h"

namespace cli {
namespace {

// The modified time as "YYYY-MM-DD hh:mm:ss" (19 characters) in text; "" when unknown, "?" when
// it cannot be converted. Returns the length.
size_t FormatTime(int64_t unixSeconds, wchar_t* text) {
    if (unixSeconds == 0) {
        text[0] = L'\0';
        return 0;
    }
    std::tm local{};
    if (!UnixTimeToLocalTime(unixSeconds, &local)) {
        text[0] = L'?';
        text[1] = L'\0';
        return 1;
    }
    // Written digit by digit: a listing of 100,000 entries formats as many times.
    const wchar_t pattern[] = L"0000-00-00 00:00:00";
    std::copy(pattern, pattern + 20, text);
    auto put = [text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) {
            text[at + i] = static_cast<wchar_t>(L'0' + value % 10);
        }
    };
    put(0, local.tm_year + 1900, 4);
    put(5, local.tm_mon + 1, 2);
    put(8, local.tm_mday, 2);
    put(11, local.tm_hour, 2);
    put(14, local.tm_min, 2);
    put(17, local.tm_sec, 2);
    return 19;
}

std::wstring_view MethodName(int32_t method, int formatType) {
    if (method == 0 && formatType == VEK_FORMAT_GZIP) {
        return L"Deflate";
    }
    if (method == 0 && formatType == VEK_FORMAT_BZIP2) {
        return L"BZip2";
    }
    switch (method) {
        case 0:
            return L"Stored";
        case 8:
            return L"Deflate";
        case 9:
            return L"Deflate64";
        case 12:
            return L"BZip2";
        case 14:
            return L"LZMA";
        default:
            return {};  // shown as its number
    }
}

std::wstring_view EncryptionName(uint32_t encryption) {
    switch (encryption) {
        case 0:
            return L"-";
        case 1:
            return L"ZipCrypto";
        case 2:
            return L"AES-128";
        case 3:
            return L"AES-192";
        case 4:
            return L"AES-256";
        case 5:
            return L"ZipCrypto+EGG";
        case 6:
            return L"AES-128+EGG";
        case 7:
            return L"AES-256+EGG";
        case 8:
            return L"LEA-128+EGG";
        case 9:
            return L"LEA-256+EGG";
        default:
            return L"Encrypted";
    }
}

// Digits of an unsigned value, or of a signed one with its sign; returns the length.
size_t FormatNumber(uint64_t value, bool negative, wchar_t* text) {
    wchar_t digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    size_t length = 0;
    if (negative) {
        text[length++] = L'-';
    }
    while (count > 0) {
        text[length++] = digits[--count];
    }
    text[length] = L'\0';
    return length;
}

size_t FormatSigned(int64_t value, wchar_t* text) {
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return FormatNumber(magnitude, value < 0, text);
}

bool IsWide(wchar_t c) {
    uint32_t u = static_cast<uint32_t>(c);
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
           (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
}

size_t WidthOf(const wchar_t* text, size_t length) {
    size_t width = length;
    for (size_t i = 0; i < length; ++i) {
        // Nothing below U+1100 is wide.
        if (static_cast<uint32_t>(text[i]) >= 0x1100 && IsWide(text[i])) {
            ++width;
        }
    }
    return width;
}

// The length and the display width of a name in one walk: a listing measures every name twice.
size_t MeasureName(const wchar_t* text, size_t* width) {
    size_t wide = 0;
    const wchar_t* end = text;
    for (; *end != L'\0'; ++end) {
        if (static_cast<uint32_t>(*end) >= 0x1100 && IsWide(*end)) {
            ++wide;
        }
    }
    size_t length = static_cast<size_t>(end - text);
    *width = length + wide;
    return length;
}

constexpr size_t kColumns = 8;

// The cells of one row, made without allocating: a listing of 100,000 entries formats 800,000
// of them.
struct SRow {
    const wchar_t* text[kColumns] = {};
    size_t length[kColumns] = {};
    size_t nameWidth = 0;  // the first cell's display width; the others are ASCII
    wchar_t size[24];
    wchar_t packed[24];
    wchar_t time[20];
    wchar_t crc[9];
    wchar_t method[24];
    wchar_t attributes[5];
    bool m_timeKnown = false;
    int64_t m_lastTime = 0;
    size_t m_lastTimeLength = 0;

    void Set(size_t column, const wchar_t* cell, size_t cellLength) {
        text[column] = cell;
        length[column] = cellLength;
    }
    void Set(size_t column, const wchar_t* cell) { Set(column, cell, std::wcslen(cell)); }

    // withTime false leaves the time cell empty.
    void Describe(const SVekEntry& entry, int formatType, bool withTime = true) {
        const bool folder = entry.IsFolder();
        const bool knownSize = !folder && entry.size != VEK_UNKNOWN_SIZE;
        // The 7-Zip codec library is not asked for packed sizes and methods: unknown, not 0.
        const bool codec = CodecLibraryFormat(formatType) != 0;
        const wchar_t* name = entry.name != nullptr ? entry.name : L"";
        Set(0, name, MeasureName(name, &nameWidth));
        if (knownSize) {
            Set(1, size, FormatNumber(entry.size, false, size));
        } else {
            Set(1, folder ? L"" : L"?");
        }
        if (folder) {
            Set(2, L"", 0);
        } else if (codec) {
            Set(2, L"-", 1);
        } else {
            Set(2, packed, FormatNumber(entry.packedSize, false, packed));
        }
        if (withTime) {
            // Neighbouring entries were often written in the same second.
            if (!m_timeKnown || entry.modifyTime != m_lastTime) {
                m_lastTimeLength = FormatTime(entry.modifyTime, time);
                m_lastTime = entry.modifyTime;
                m_timeKnown = true;
            }
            Set(3, time, m_lastTimeLength);
        } else {
            Set(3, L"", 0);
        }
        // 0 means the entry carries no CRC to check.
        if (entry.crc == 0) {
            Set(4, L"-", 1);
        } else {
            static const wchar_t kHex[] = L"0123456789ABCDEF";
            for (int i = 0; i < 8; ++i) {
                crc[i] = kHex[(entry.crc >> (28 - 4 * i)) & 0xF];
            }
            crc[8] = L'\0';
            Set(4, crc, 8);
        }
        if (folder) {
            Set(5, L"", 0);
        } else if (codec) {
            Set(5, L"-", 1);
        } else if (std::wstring_view name = MethodName(entry.method, formatType); !name.empty()) {
            Set(5, name.data(), name.size());
        } else {
            Set(5, method, FormatSigned(entry.method, method));
        }
        std::wstring_view encryptionName = EncryptionName(entry.encryption);
        Set(6, encryptionName.data(), encryptionName.size());
        attributes[0] = (entry.attributes & VEK_ATTR_FOLDER) ? L'D' : L'-';
        attributes[1] = (entry.attributes & VEK_ATTR_READONLY) ? L'R' : L'-';
        attributes[2] = (entry.attributes & VEK_ATTR_HIDDEN) ? L'H' : L'-';
        attributes[3] = (entry.attributes & VEK_ATTR_ARCHIVE) ? L'A' : L'-';
        attributes[4] = L'\0';
        Set(7, attributes, 4);
    }

    void Header() {
        const wchar_t* names[kColumns] = {L"Name", L"Size",   L"Packed",     L"Modified",
                                          L"CRC",  L"Method", L"Encryption", L"Attr"};
        for (size_t c = 0; c < kColumns; ++c) {
            Set(c, names[c]);
        }
        nameWidth = length[0];
    }
};

// Appends one row: sizes right-aligned, the rest left-aligned, no spaces at the line's end.
void AppendRow(const SRow& row, const size_t* widths, size_t lineWidth, wchar_t separator,
               std::wstring& text) {
    size_t start = text.size();
    text.resize(start + lineWidth + 1);
    wchar_t* line = &text[start];
    wchar_t* out = line;
    for (size_t c = 0; c < kColumns; ++c) {
        size_t length = row.length[c];
        size_t padding = widths[c] - (c == 0 ? row.nameWidth : length);
        bool right = c == 1 || c == 2;
        if (right) {
            out = std::fill_n(out, padding, L' ');
        }
        if (c == 0 && separator != L'\\') {
            out = std::replace_copy(row.text[c], row.text[c] + length, out, L'\\', separator);
        } else {
            out = std::copy(row.text[c], row.text[c] + length, out);
        }
        if (!right) {
            out = std::fill_n(out, padding, L' ');
        }
        if (c + 1 < kColumns) {
            *out++ = L' ';
            *out++ = L' ';
        }
    }
    while (out > line && out[-1] == L' ') {
        --out;
    }
    *out++ = L'\n';
    text.resize(start + static_cast<size_t>(out - line));
}

}  // namespace

size_t DisplayWidth(const std::wstring& text) {
    return WidthOf(text.data(), text.size());
}

std::vector<std::wstring> DescribeEntry(const SVekEntry& entry, int formatType) {
    SRow row;
    row.Describe(entry, formatType);
    std::vector<std::wstring> cells;
    for (size_t c = 0; c < kColumns; ++c) {
        cells.emplace_back(row.text[c], row.length[c]);
    }
    return cells;
}

void WriteListing(const SVekEntryList& entries, int formatType, wchar_t separator,
                  const std::function<void(std::wstring&)>& write) {
    // Two passes over the entries, the first for the columns' widths, so that nothing per
    // entry is kept: the text goes out in pieces as it is made.
    CVekTimeZoneHold zone;
    SRow row;
    row.Header();
    size_t widths[kColumns];
    for (size_t c = 0; c < kColumns; ++c) {
        widths[c] = row.length[c];
    }
    for (int i = 0; i < entries.count; ++i) {
        if (const SVekEntry* entry = entries.At(i)) {
            // A time is 19 wide once it converts; no later one can be wider.
            row.Describe(*entry, formatType, widths[3] < 19);
            widths[0] = std::max(widths[0], row.nameWidth);
            // The other cells are ASCII: as wide as they are long.
            for (size_t c = 1; c < kColumns; ++c) {
                widths[c] = std::max(widths[c], row.length[c]);
            }
        }
    }
    // A line in display columns; a wide character takes one place in the text for its two
    // columns, so the line's text is never longer.
    size_t lineWidth = 2 * (kColumns - 1);
    for (size_t c = 0; c < kColumns; ++c) {
        lineWidth += widths[c];
    }
    constexpr size_t kPiece = 64 * 1024;
    std::wstring text;
    text.reserve(kPiece + lineWidth + 1);
    row.Header();
    AppendRow(row, widths, lineWidth, separator, text);
    for (int i = 0; i < entries.count; ++i) {
        if (const SVekEntry* entry = entries.At(i)) {
            row.Describe(*entry, formatType);
            AppendRow(row, widths, lineWidth, separator, text);
            if (text.size() >= kPiece) {
                write(text);
                text.clear();
            }
        }
    }
    if (!text.empty()) {
        write(text);
    }
}

std::wstring FormatListing(const SVekEntryList& entries, int formatType) {
    std::wstring all;
    WriteListing(entries, formatType, L'\\', [&all](std::wstring& piece) { all += piece; });
    return all;
}

std::wstring FormatSummary(const SVekEntryList& entries) {
    int64_t total = 0;
    for (int i = 0; i < entries.count; ++i) {
        const SVekEntry* entry = entries.At(i);
        if (entry != nullptr && entry->size != VEK_UNKNOWN_SIZE) {
            total = AddSizeSaturating(total, entry->size);
        }
    }
    return L"Files: " + FormatCount(entries.fileCount) + L"  Folders: " +
           FormatCount(entries.folderCount) + L"  Total size: " + FormatSize(total) + L"\n";
}

std::wstring FormatComment(const std::wstring& comment) {
    if (comment.empty()) {
        return std::wstring();
    }
    // One line break style, whatever the archive's writer used, and no blank lines at the end.
    std::wstring text;
    text.reserve(comment.size());
    for (size_t i = 0; i < comment.size(); ++i) {
        if (comment[i] == L'\r') {
            text += L'\n';
            if (i + 1 < comment.size() && comment[i + 1] == L'\n') {
                ++i;
            }
        } else {
            text += comment[i];
        }
    }
    while (!text.empty() && text.back() == L'\n') {
        text.pop_back();
    }
    return L"Comment: " + text + L"\n";
}

}  // namespace cli
