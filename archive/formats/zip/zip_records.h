// What the ZIP reader and its decoding of plain entries share: local header constants and the
// extra fields of a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kZipLocalHeader = 0x04034B50;
// A local header without its name and extra field.
constexpr uint64_t kZipLocalHeaderFixed = 30;
constexpr unsigned kZipMaxLocalName = 259;

// What the extra fields of one header say.
struct SZipExtra {
    bool hasSize = false;
    bool hasPackedSize = false;
    bool hasHeaderOffset = false;
    uint64_t size = 0;
    uint64_t packedSize = 0;
    uint64_t headerOffset = 0;
    uint32_t aesEncryption = 0;
    int32_t aesMethod = -1;
    // The exact modification time (Unix seconds) of the NTFS field, else of the extended
    // timestamp field; 0 when neither gives one.
    int64_t ntfsTime = 0;
    int64_t unixTime = 0;
    // The Unicode path field: the name in UTF-8, good for the stored name whose CRC-32 it
    // carries.
    bool hasUnicodePath = false;
    uint32_t unicodePathCrc = 0;
    std::string unicodePath;

    int64_t ExactTime() const { return ntfsTime != 0 ? ntfsTime : unixTime; }
};

// Reads the ZIP64 field (0x0001), the AES field (0x9901), the times of the NTFS (0x000A) and
// extended timestamp (0x5455) fields and the Unicode path field (0x7075). The ZIP64 field holds,
// in this order, only the values whose 32-bit header fields are all ones: reading it by position
// regardless would take a header offset for a size.
SZipExtra ParseZipExtraFields(const uint8_t* block, size_t length, uint32_t size,
                              uint32_t packedSize, uint32_t headerOffset);
