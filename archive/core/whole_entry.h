// Small entries decoded whole in memory. Most entries of an archive of many files are a few
// kilobytes: one read of the stored bytes, one decompression call and one write serve them
// better than the streaming decoders' chunk loop, which pays a read, a write and a progress report
// per 4 KiB. Only the success case is taken this way: data that does not decode to exactly the
// entry's size with its CRC-32 goes through the streaming decoders instead, which then report
// what is wrong with it exactly as they always do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/core/entry.h"

struct libdeflate_decompressor;

// A growable byte buffer that does not clear what it gives.
class CVekByteBuffer {
  public:
    // Room for at least size bytes; false when there is no memory (the old bytes are gone).
    bool Reserve(size_t size);
    uint8_t* Data() { return m_data.get(); }
    size_t Capacity() const { return m_capacity; }
    void Release() {
        m_data.reset();
        m_capacity = 0;
    }

  private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_capacity = 0;
};

class CVekWholeDecoder {
  public:
    // The largest entry taken whole, decoded and stored sizes alike.
    static constexpr uint64_t kLimit = 256u << 10;

    CVekWholeDecoder() = default;
    ~CVekWholeDecoder();
    CVekWholeDecoder(const CVekWholeDecoder&) = delete;
    CVekWholeDecoder& operator=(const CVekWholeDecoder&) = delete;

    // Whether the entry can be decoded whole: stored or deflate, not encrypted, its size known
    // and within the limit.
    static bool Fits(int32_t method, uint32_t encryption, uint64_t packedSize, uint64_t size);

    // Decodes the entry's stored bytes. Stored data is taken where it lies; deflate data is
    // decoded into out. On success *data points at the size decoded bytes and *crc holds
    // their CRC-32; false when the data does not decode to exactly size bytes, when its CRC-32
    // differs from expectedCrc (0: none to compare), or when memory is short.
    bool Decode(int32_t method, const uint8_t* packed, size_t packedSize, size_t size,
                uint32_t expectedCrc, CVekByteBuffer& out, const uint8_t** data, uint32_t* crc);

  private:
    libdeflate_decompressor* m_decompressor = nullptr;
};
