/*
 * Decodes small stored or deflate entries in one step. Fits screens an entry by method, encryption
 * and sizes. Decode then points at stored bytes where they lie, or inflates deflate data with
 * libdeflate into a reusable CVekByteBuffer, and checks the CRC-32. The decompressor is made on
 * the first deflate entry and kept until the decoder is destroyed.
 */
#include "archive/core/whole_entry.h"

#include <libdeflate.h>

#include <new>

#include "archive/core/crc32.h"

bool CVekByteBuffer::Reserve(size_t size) {
    // A block that is big enough is reused. A fresh buffer (null, capacity 0) always allocates, so
    // Reserve(0) on it yields one byte.
    if (size <= m_capacity && m_data) {
        return true;
    }
    // The old block is freed before the new one is asked for, so on failure the capacity is
    // already 0.
    Release();
    // Never 0 bytes: an empty entry still gets a place to point at.
    size_t capacity = size > 0 ? size : 1;
    m_data.reset(new (std::nothrow) uint8_t[capacity]);
    if (!m_data) {
        return false;
    }
    m_capacity = capacity;
    return true;
}

CVekWholeDecoder::~CVekWholeDecoder() {
    if (m_decompressor != nullptr) {
        libdeflate_free_decompressor(m_decompressor);
    }
}

bool CVekWholeDecoder::Fits(int32_t method, uint32_t encryption, uint64_t packedSize,
                            uint64_t size) {
    // An unknown size cannot be reserved. The packed size is capped too, since all of it is read
    // at once.
    if (encryption != 0 || size == VEK_UNKNOWN_SIZE || size > kLimit || packedSize > kLimit) {
        return false;
    }
    // Stored data must be exactly its own size: packed 100 with size 100 fits, packed 101 with
    // size 100 does not.
    return (method == 0 && packedSize == size) || method == 8;
}

bool CVekWholeDecoder::Decode(int32_t method, const uint8_t* packed, size_t packedSize, size_t size,
                              uint32_t expectedCrc, CVekByteBuffer& out, const uint8_t** data,
                              uint32_t* crc) {
    if (method == 0) {
        if (packedSize != size) {
            return false;
        }
        *data = packed;
    } else if (method == 8) {
        if (m_decompressor == nullptr) {
            m_decompressor = libdeflate_alloc_decompressor();
            if (m_decompressor == nullptr) {
                return false;
            }
        }
        if (!out.Reserve(size)) {
            return false;
        }
        // Bytes after the end of the deflate stream are ignored, as the streaming decoder
        // ignores them; a stream that would write past the size is no success here.
        size_t used = 0;
        size_t produced = 0;
        // A stream that ends early, such as 900 of 1000 bytes, reports success but fails the
        // produced check.
        if (libdeflate_deflate_decompress_ex(m_decompressor, packed, packedSize, out.Data(), size,
                                             &used, &produced) != LIBDEFLATE_SUCCESS ||
            produced != size) {
            return false;
        }
        *data = out.Data();
    } else {
        return false;
    }
    *crc = VekCrc32(0, *data, static_cast<int>(size));
    // With expectedCrc 0 nothing is compared, but *crc is still filled in for the caller.
    return expectedCrc == 0 || *crc == expectedCrc;
}
