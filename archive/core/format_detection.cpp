/*
 * Works out which archive format a stream holds, and lists the formats to try in order.
 * DetectFormatCandidates reads a 16-byte probe at the current position and lets MatchSignature's
 * ordered table decide. A program header hands the work to ScanSelfExtractorTypes, which searches
 * the file's first 614,400 bytes for every signature. Otherwise it tries, in turn, the extension,
 * a 1 KiB window from the start position, and last a search of the file's tail for a ZIP end
 * record. The single-result functions take the first candidate, and none of these functions seeks
 * back to where it began.
 */
#include "archive/core/format_detection.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <memory>
#include <new>

namespace {

// One table entry: length bytes compared at offset inside the probe. Every entry's offset plus
// length stays within the 16-byte probe.
struct Signature {
    unsigned offset;
    const char* bytes;
    unsigned length;
    int type;
};

// Tested in this order; the first match wins. LZH is matched separately (two pieces).
const Signature kSignatures[] = {
    {0, "\x50\x4B\x03\x04", 4, VEK_FORMAT_ZIP},
    {0, "\x50\x4B\x05\x06", 4, VEK_FORMAT_ZIP},
    {0, "\x50\x4B\x07\x08", 4, VEK_FORMAT_ZIP},
    {0, "\x50\x4B\x30\x30\x50\x4B\x03\x04", 8, VEK_FORMAT_ZIP},
    {0, "ALZ\x01", 4, VEK_FORMAT_ALZ},
    {0, "Rar!", 4, VEK_FORMAT_RAR},
    {0, "\x37\x7A\xBC\xAF\x27\x1C", 6, VEK_FORMAT_7Z},
    {0, "HV30", 4, VEK_FORMAT_BOND},
    {2, "-lh", 3, VEK_FORMAT_LZH},  // and '-' at offset 6
    {0, "MSCF", 4, VEK_FORMAT_CAB},
    {0, "\x1F\x8B\x08", 3, VEK_FORMAT_GZIP},
    {0, "BZh", 3, VEK_FORMAT_BZIP2},
    {0, "\x42\x48\x05\x07", 4, VEK_FORMAT_BH},
    {0, "EGGA", 4, VEK_FORMAT_EGG},
    {0, "\xEF\xBE\xAD\xDENullsoftInst", 16, VEK_FORMAT_NSIS},
};

// Bytes read first; every signature, and the LZH check at offset 6, must fit inside it.
constexpr unsigned kProbeSize = 16;
// The window searched when the start decides nothing; offsets 0 to 1007 are tried, so each try
// still has 16 bytes behind it.
constexpr unsigned kScanSize = 1024;
// How much of a program file is searched, or the whole file when it is smaller.
constexpr unsigned kSelfExtractorScan = 614400;
// Where the .iso check reads 16 bytes, expecting a 1 followed by CD001.
constexpr int64_t kIsoDescriptor = 0x8000;

// Case-insensitive comparison of the extension's first characters with a lower-case suffix.
bool ExtensionStartsWith(const wchar_t* extension, const wchar_t* expected) {
    // Stops at the end of expected, so a longer extension still matches: ".tar.gz" matches ".tar",
    // and ".0012" matches ".001".
    for (; *expected != L'\0'; ++extension, ++expected) {
        // Reaching the extension's end first means it is shorter than the suffix, so ".ta" does
        // not match ".tar".
        if (*extension == L'\0' ||
            std::towlower(static_cast<wint_t>(*extension)) != static_cast<wint_t>(*expected)) {
            return false;
        }
    }
    return true;
}

// Signatures at offsets 0 to lastOffset; the buffer holds at least lastOffset + 16 bytes.
// The types in order of their first position, each once; only the first when all is false.
std::vector<int> ScanBuffer(const uint8_t* data, size_t lastOffset, bool all) {
    std::vector<int> types;
    // Each offset goes through MatchSignature, so at one offset only the first matching table
    // entry counts.
    for (size_t offset = 0; offset <= lastOffset; ++offset) {
        int type = MatchSignature(data + offset);
        // A type already found earlier is skipped, so the list keeps first positions: ZIP at 100,
        // RAR at 300 and ZIP at 900 give ZIP, then RAR.
        if (type == VEK_FORMAT_UNKNOWN ||
            std::find(types.begin(), types.end(), type) != types.end()) {
            continue;
        }
        types.push_back(type);
        if (!all) {
            break;
        }
    }
    return types;
}

bool IsProgram(const uint8_t* probe) {
    // Windows programs, and ELF programs such as the RAR archiver's Linux self-extractor.
    return (probe[0] == 'M' && probe[1] == 'Z') || std::memcmp(probe,
                                                               "\x7F"
                                                               "ELF",
                                                               4) == 0;
}

// Size of an end record without its comment; the comment length is a 16-bit field, so a record
// starts at most 22 + 65,535 bytes before the end.
constexpr unsigned kEndRecordSize = 22;
constexpr unsigned kEndSearch = kEndRecordSize + 65535;

}  // namespace

int MatchSignature(const uint8_t* probe) {
    for (const Signature& signature : kSignatures) {
        // Entries are tried in table order and the first match returns, so order decides between
        // signatures that overlap.
        if (std::memcmp(probe + signature.offset, signature.bytes, signature.length) != 0) {
            continue;
        }
        if (signature.type == VEK_FORMAT_LZH && probe[6] != '-') {
            continue;
        }
        return signature.type;
    }
    return VEK_FORMAT_UNKNOWN;
}

int DetectFormat(IVekInStream* stream, const wchar_t* extension) {
    std::vector<int> types = DetectFormatCandidates(stream, extension);
    return types.empty() ? VEK_FORMAT_UNKNOWN : types.front();
}

std::vector<int> DetectFormatCandidates(IVekInStream* stream, const wchar_t* extension) {
    // Kept so the 1 KiB window is read from the same start as the probe, after the ISO check may
    // have moved the stream.
    int64_t start = stream->GetPosition();
    uint8_t probe[kProbeSize];
    // A stream shorter than 16 bytes yields no candidates, not even by extension.
    if (!stream->ReadExact(probe, kProbeSize)) {
        return {};
    }
    int type = MatchSignature(probe);
    if (type != VEK_FORMAT_UNKNOWN) {
        // A 7z archive cut into a numbered set is opened as the set.
        if (type == VEK_FORMAT_7Z && extension != nullptr &&
            ExtensionStartsWith(extension, L".001")) {
            return {VEK_FORMAT_SPLIT};
        }
        return {type};
    }
    // Program files are scanned from byte 0 of the stream, not from start.
    if (IsProgram(probe)) {
        return ScanSelfExtractorTypes(stream);
    }
    if (extension != nullptr) {
        if (ExtensionStartsWith(extension, L".tar")) {
            return {VEK_FORMAT_TAR};
        }
        if (ExtensionStartsWith(extension, L".iso")) {
            uint8_t descriptor[kProbeSize];
            // A file too short for the descriptor fails here and falls through to the .001 test
            // and the window scan.
            if (stream->Seek(kIsoDescriptor, VEK_SEEK_SET) == kIsoDescriptor &&
                stream->ReadExact(descriptor, kProbeSize) && descriptor[0] == 1 &&
                std::memcmp(descriptor + 1, "CD001", 5) == 0) {
                return {VEK_FORMAT_ISO};
            }
        }
        if (ExtensionStartsWith(extension, L".001")) {
            return {VEK_FORMAT_SPLIT};
        }
    }
    uint8_t window[kScanSize];
    stream->Seek(start, VEK_SEEK_SET);
    // Files with fewer than 1 KiB left get neither the window scan nor the end-record search.
    if (!stream->ReadExact(window, kScanSize)) {
        return {};
    }
    std::vector<int> found = ScanBuffer(window, kScanSize - 17, false);
    // The tail search runs only when the window found nothing, so a signature anywhere in the
    // first KiB wins over the end record.
    if (found.empty() && EndsWithZipEndRecord(stream)) {
        // Zeros, random bytes or another file in front of a ZIP: other extractors find it
        // from its end, and so does the ZIP reader.
        found.push_back(VEK_FORMAT_ZIP);
    }
    return found;
}

bool EndsWithZipEndRecord(IVekInStream* stream) {
    uint64_t size = stream->GetSize();
    // A size of UINT64_MAX is refused, as is a file too small to hold one record.
    if (size < kEndRecordSize || size == UINT64_MAX) {
        return false;
    }
    // The whole file when it is shorter than 65,557 bytes, else its last 65,557.
    unsigned length = size < kEndSearch ? static_cast<unsigned>(size) : kEndSearch;
    std::unique_ptr<uint8_t[]> tail(new (std::nothrow) uint8_t[length]);
    int64_t position = static_cast<int64_t>(size - length);
    if (!tail || stream->Seek(position, VEK_SEEK_SET) != position ||
        !stream->ReadExact(tail.get(), length)) {
        return false;
    }
    // Fields are little-endian; le32 widens the top byte on its own so it is never shifted into an
    // int's sign bit.
    auto le16 = [](const uint8_t* p) { return static_cast<unsigned>(p[0] | p[1] << 8); };
    auto le32 = [](const uint8_t* p) {
        return static_cast<uint64_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint64_t>(p[3])
                                                                          << 24;
    };
    // Runs from the last place a record fits back to the front, so the record nearest the end is
    // tried first: for length 100, i runs from 78 down to 0.
    for (size_t i = length - kEndRecordSize + 1; i-- > 0;) {
        const uint8_t* record = tail.get() + i;
        // The comment length at byte 20 must end the record exactly at the file's end: a record at
        // i = 50 of 100 bytes needs a comment of 28.
        if (std::memcmp(record, "PK\x05\x06", 4) != 0 ||
            i + kEndRecordSize + le16(record + 20) != length) {
            continue;
        }
        // The first signature whose comment length fits decides alone; if its directory check
        // fails, records further forward are not tried.
        uint64_t recordPosition = static_cast<uint64_t>(position) + i;
        uint64_t centralSize = le32(record + 12);
        uint64_t centralOffset = le32(record + 16);
        // ZIP64 keeps the real values elsewhere; otherwise the directory lies before the
        // record, wherever the archive starts.
        return centralOffset == 0xFFFFFFFFu || centralOffset + centralSize <= recordPosition;
    }
    return false;
}

int ScanSelfExtractor(IVekInStream* stream) {
    std::vector<int> types = ScanSelfExtractorTypes(stream);
    return types.empty() ? VEK_FORMAT_UNKNOWN : types.front();
}

std::vector<int> ScanSelfExtractorTypes(IVekInStream* stream) {
    // Always from byte 0, whatever the caller's position was.
    stream->Seek(0, VEK_SEEK_SET);
    uint64_t size = stream->GetSize();
    unsigned n = size < kSelfExtractorScan ? static_cast<unsigned>(size) : kSelfExtractorScan;
    // At least one byte is allocated, so a zero size asks for no empty array; files under 18 bytes
    // give no candidates.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[n > 0 ? n : 1]);
    if (!buffer || n < 18 || !stream->ReadExact(buffer.get(), n)) {
        return {};
    }
    return ScanBuffer(buffer.get(), n - 18, true);
}

// Types not listed, such as ZIP, ALZ, EGG or BH, give 0.
int CodecLibraryFormat(int formatType) {
    switch (formatType) {
        case VEK_FORMAT_LZH:
            return 0x06;
        case VEK_FORMAT_RAR:
            return 0x03;
        case VEK_FORMAT_7Z:
            return 0x07;
        case VEK_FORMAT_TAR:
            return 0xEE;
        case VEK_FORMAT_CAB:
            return 0x08;
        case VEK_FORMAT_ISO:
            return 0xE7;
        case VEK_FORMAT_SPLIT:
            return 0xEA;
        case VEK_FORMAT_NSIS:
            return 0x09;
        default:
            return 0;
    }
}
