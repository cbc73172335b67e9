/*
 * Reads an LZH file's headers directly to collect each item's UTF-16 name and folder from extended
 * headers. CReader owns the file handle and closes it in its destructor; copying is deleted so
 * that the handle is closed only once. Each header's level decides where its chain of extended
 * headers starts and how the first size is found. The chain is followed through the 2-byte size at
 * the end of each extension, and the walk then jumps past the packed data. It stops at the first
 * header it cannot read.
 */
#include "archive/formats/sevenzip/lzh_names.h"

#include <cstdint>

#include "archive/platform/files.h"

namespace sevenzip {
namespace {

constexpr uint8_t kUnicodeName = 0x44;
constexpr uint8_t kUnicodeFolder = 0x45;
// Headers past this many are not walked: the handler's list is what counts, and a hostile
// archive must not make the listing slow.
constexpr size_t kMaxItems = 1 << 20;

class CReader {
  public:
    explicit CReader(const wchar_t* path)
        : m_file(vek::platform::OpenFileForReading(path, false)) {}
    ~CReader() {
        if (m_file != vek::platform::kInvalidFile) {
            vek::platform::CloseFile(m_file);
        }
    }
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    bool IsOpen() const { return m_file != vek::platform::kInvalidFile; }
    // Exactly count bytes at position, or false.
    bool ReadAt(uint64_t position, uint8_t* data, uint32_t count) {
        uint32_t done = 0;
        // Keeps the signed seek position from going negative.
        return position <= static_cast<uint64_t>(INT64_MAX) &&
               vek::platform::SeekFile(m_file, static_cast<int64_t>(position)) &&
               vek::platform::ReadFileData(m_file, data, count, &done) && done == count;
    }

  private:
    vek::platform::FileHandle m_file;
};

// The bytes 0x34 0x12 give 0x1234.
uint32_t Le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

// UTF-16LE text up to its end or a 0, separators (0xFFFF, '/') as '\'.
std::wstring FromUtf16(const std::vector<uint8_t>& data) {
    std::wstring text;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        uint32_t unit = Le16(&data[i]);
        if (unit == 0) {
            break;
        }
        if (unit == 0xFFFF || unit == L'/') {
            text += L'\\';
            continue;
        }
        // A high surrogate without a following low one falls through and is kept as a single unit.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < data.size()) {
            uint32_t low = Le16(&data[i + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                uint32_t code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                if (sizeof(wchar_t) == 2) {
                    text += static_cast<wchar_t>(unit);
                    text += static_cast<wchar_t>(low);
                } else {
                    text += static_cast<wchar_t>(code);
                }
                i += 2;
                continue;
            }
        }
        text += static_cast<wchar_t>(unit);
    }
    // Trailing separators are dropped, so "a\b\" becomes "a\b".
    while (!text.empty() && text.back() == L'\\') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::vector<SLzhUnicodeName> ReadLzhUnicodeNames(const wchar_t* path) {
    std::vector<SLzhUnicodeName> names;
    CReader reader(path);
    if (!reader.IsOpen()) {
        return names;
    }
    uint64_t position = 0;
    while (names.size() < kMaxItems) {
        // Two bytes of size (and checksum), the method, sizes, time, attribute and level.
        uint8_t base[22];
        // A zero size word ends the archive; a method that is not framed by '-' at bytes 2 and 6
        // is not taken as a header.
        if (!reader.ReadAt(position, base, sizeof(base)) || (base[0] == 0 && base[1] == 0) ||
            base[2] != '-' || base[6] != '-') {
            break;
        }
        uint64_t packed = Le32(base + 7);
        const uint8_t level = base[20];
        uint64_t cursor = 0;
        uint32_t nextSize = 0;
        if (level == 0 || level == 1) {
            // The first byte counts the header bytes after the first two. With the header at 0 and
            // a size of 30, it ends at 32, and a level 1 header's first extension size is at 30.
            const uint32_t headerSize = base[0];
            const uint64_t headerEnd = position + 2 + headerSize;
            if (level == 0) {
                cursor = headerEnd;
            } else {
                uint8_t next[2];
                if (headerSize < 24 || !reader.ReadAt(headerEnd - 2, next, 2)) {
                    break;
                }
                nextSize = Le16(next);
                cursor = headerEnd;
            }
        } else if (level == 2) {
            uint8_t rest[4];
            if (!reader.ReadAt(position + 22, rest, sizeof(rest))) {
                break;
            }
            // At level 2, bytes 24 and 25 hold the first extension size, and the extensions start
            // at 26.
            nextSize = Le16(rest + 2);
            cursor = position + 26;
        } else {
            break;  // level 3 the library does not read either
        }
        SLzhUnicodeName item;
        bool broken = false;
        while (nextSize != 0) {
            // An extension needs a type byte plus its 2-byte next size. At level 1 the packed size
            // includes the extensions, so a chain larger than that ends the walk.
            if (nextSize < 3 || (level == 1 && packed < nextSize)) {
                broken = true;
                break;
            }
            if (level == 1) {
                packed -= nextSize;
            }
            std::vector<uint8_t> extension(nextSize);
            if (!reader.ReadAt(cursor, extension.data(), nextSize)) {
                broken = true;
                break;
            }
            const uint8_t type = extension[0];
            // The payload is what lies between the type byte and the trailing size.
            std::vector<uint8_t> data(extension.begin() + 1, extension.end() - 2);
            if (type == kUnicodeName) {
                item.name = FromUtf16(data);
                item.hasName = !item.name.empty();
            } else if (type == kUnicodeFolder) {
                item.folder = FromUtf16(data);
                item.hasFolder = true;
            }
            cursor += nextSize;
            nextSize = Le16(&extension[nextSize - 2]);
        }
        // The broken header is not recorded; the names read up to that point are kept.
        if (broken) {
            break;
        }
        names.push_back(item);
        // At level 1, packed was reduced by the extensions, so this lands on the next header.
        position = cursor + packed;
    }
    return names;
}

}  // namespace sevenzip
