#include "archive/core/crc32.h"

#include <libdeflate.h>

namespace {

// table[b] is the CRC step of byte b.
struct CrcTable {
    uint32_t table[256];

    constexpr CrcTable() : table() {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t c = b;
            for (int bit = 0; bit < 8; ++bit) {
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            }
            table[b] = c;
        }
    }
};

constexpr CrcTable kTable;

}  // namespace

uint32_t VekCrc32(uint32_t crc, const void* data, int length) {
    if (data == nullptr) {
        return 0;
    }
    // Every decoded byte goes through here, so this is one of the hottest loops of an extraction:
    // libdeflate folds 64 bytes at a time with the processor's carry-less multiply where there is
    // one (chosen at run time), and slices by eight tables elsewhere.
    return length > 0 ? libdeflate_crc32(crc, data, static_cast<size_t>(length)) : crc;
}

const uint32_t* VekCrcTable() {
    return kTable.table;
}
