/*
 * Decodes stored and deflate entries and hands the output out in pieces through IZipPlainOutput.
 * Decode first reads the local header when no data offset is known, checks it and copies its fixed
 * fields into facts. When the entry fits CVekWholeDecoder, that span also holds the packed data,
 * so one read serves both. If the whole attempt cannot run or fails, Stream or Inflate take the
 * entry in chunks. The four byte buffers are kept between entries until Release.
 */
#include "archive/formats/zip/zip_plain.h"

#include <algorithm>

#include "archive/core/byte_order.h"
#include "archive/core/crc32.h"
#include "archive/core/errors.h"

namespace {

// The local header and a small entry's data come in one read: a header's name and extra field
// rarely take more than this.
constexpr uint64_t kHeaderRoom = kZipLocalHeaderFixed + 512;

// Clamps a read to what is left, so the cast only narrows a value already below chunk: 70000 bytes
// left in 65536-byte chunks gives 65536, then 4464.
unsigned ChunkOf(uint64_t remaining, unsigned chunk) {
    return remaining < chunk ? static_cast<unsigned>(remaining) : chunk;
}

}  // namespace

CZipPlainDecoder::~CZipPlainDecoder() = default;

// The sizes play no part: only method 0 or 8 with no encryption is taken.
bool CZipPlainDecoder::Takes(int32_t method, uint32_t encryption, uint64_t /*packedSize*/,
                             uint64_t /*size*/) {
    return encryption == 0 && (method == 0 || method == 8);
}

void CZipPlainDecoder::Release() {
    m_span.Release();
    m_decoded.Release();
    m_in.Release();
    m_out.Release();
}

EZipPlain CZipPlainDecoder::Decode(const SZipPlainEntry& entry, IZipPlainInput& input,
                                   IZipPlainOutput& output, SZipLocalFacts* facts, uint32_t* crc,
                                   unsigned* error) {
    *crc = 0;
    *error = 0;
    const uint64_t inputSize = input.Size();
    // Decided once, so that the header read below can take in the packed data as well.
    const bool whole = CVekWholeDecoder::Fits(entry.method, 0, entry.packedSize, entry.size);
    uint64_t dataOffset = entry.dataOffset;
    uint64_t spanStart = dataOffset;
    unsigned got = 0;
    // Returns false when start is at or past the end of the input and shortens reads that would
    // pass it. Because got may come back short, every caller checks got.
    auto readSpan = [&](uint64_t start, uint64_t length) {
        if (start >= inputSize) {
            return false;
        }
        if (length > inputSize - start) {
            length = inputSize - start;
        }
        spanStart = start;
        return m_span.Reserve(static_cast<size_t>(length)) &&
               input.ReadAt(start, m_span.Data(), static_cast<unsigned>(length), &got);
    };

    // A zero data offset means the local header has not been read yet.
    if (dataOffset == 0) {
        // Anything unusual about the header is left to the general path, which reports it,
        // down to memory for a huge extra field.
        if (!readSpan(entry.headerOffset, kHeaderRoom + (whole ? entry.packedSize : 0))) {
            return EZipPlain::kNotTaken;
        }
        const uint8_t* bytes = m_span.Data();
        // A short read, a wrong signature or an overlong name all leave the entry to the general
        // path.
        if (got < kZipLocalHeaderFixed || ReadLe32(bytes) != kZipLocalHeader ||
            ReadLe16(bytes + 26) > kZipMaxLocalName) {
            return EZipPlain::kNotTaken;
        }
        const unsigned nameLength = ReadLe16(bytes + 26);
        const unsigned extraLength = ReadLe16(bytes + 28);
        const uint64_t headerSize = kZipLocalHeaderFixed + nameLength + extraLength;
        // The name and extra field must lie inside the bytes read, or the offsets below would
        // point past them.
        if (headerSize > kHeaderRoom || got < headerSize) {
            return EZipPlain::kNotTaken;
        }
        SZipExtra fields =
            ParseZipExtraFields(bytes + kZipLocalHeaderFixed + nameLength, extraLength,
                                ReadLe32(bytes + 22), ReadLe32(bytes + 18), 0);
        // An AES field makes it another entry altogether.
        if (fields.aesEncryption != 0 || fields.aesMethod >= 0) {
            return EZipPlain::kNotTaken;
        }
        // The data begins right after the fixed fields, the name and the extra field.
        dataOffset = entry.headerOffset + headerSize;
        facts->read = true;
        // Skips the 4-byte signature, so record holds the 26 bytes after it.
        std::copy(bytes + 4, bytes + kZipLocalHeaderFixed, facts->record);
        facts->dataOffset = dataOffset;
    } else if (whole && !readSpan(dataOffset, entry.packedSize)) {
        got = 0;
    }

    // This is where the data sits in the span: 0 when the span was read at the data offset, the
    // header size when it began at the header.
    const uint64_t at = dataOffset - spanStart;
    // The whole attempt runs only if the span holds every packed byte.
    if (whole && got >= at + entry.packedSize) {
        const uint8_t* data = nullptr;
        if (m_whole.Decode(entry.method, m_span.Data() + at, static_cast<size_t>(entry.packedSize),
                           static_cast<size_t>(entry.size), entry.crc, m_decoded, &data, crc)) {
            // One piece carries all the decoded bytes, with all the packed bytes as consumed.
            return output.Piece(data, static_cast<unsigned>(entry.size),
                                static_cast<int64_t>(entry.packedSize))
                       ? EZipPlain::kDone
                       : EZipPlain::kFailed;
        }
        *crc = 0;
    }
    // Too large to take whole, or data that does not decode whole: in chunks, where whatever is
    // wrong with it shows as it always has.
    SZipPlainEntry located = entry;
    // The chunked path starts at the located offset. After a failed whole attempt, it starts with
    // *crc at 0 again.
    located.dataOffset = dataOffset;
    return entry.method == 0 ? Stream(located, input, output, crc, error)
                             : Inflate(located, input, output, crc, error);
}

EZipPlain CZipPlainDecoder::Stream(const SZipPlainEntry& entry, IZipPlainInput& input,
                                   IZipPlainOutput& output, uint32_t* crc, unsigned* error) {
    // A failed allocation is reported as a read error.
    if (!m_in.Reserve(kStoredChunk)) {
        *error = VEKERR_READ_DATA;
        return EZipPlain::kFailed;
    }
    uint64_t position = entry.dataOffset;
    uint64_t remaining = entry.packedSize;
    while (remaining > 0) {
        unsigned n = ChunkOf(remaining, kStoredChunk);
        unsigned got = 0;
        // A short read fails the entry, because every stored byte must be present.
        if (!input.ReadAt(position, m_in.Data(), n, &got) || got != n) {
            *error = VEKERR_READ_DATA;
            return EZipPlain::kFailed;
        }
        *crc = VekCrc32(*crc, m_in.Data(), static_cast<int>(n));
        if (!output.Piece(m_in.Data(), n, n)) {
            return EZipPlain::kFailed;
        }
        position += n;
        remaining -= n;
    }
    return EZipPlain::kDone;
}

EZipPlain CZipPlainDecoder::Inflate(const SZipPlainEntry& entry, IZipPlainInput& input,
                                    IZipPlainOutput& output, uint32_t* crc, unsigned* error) {
    if (!m_in.Reserve(kDeflateInChunk) || !m_out.Reserve(kDeflateOutChunk)) {
        *error = VEKERR_INFLATE;
        return EZipPlain::kFailed;
    }
    z_stream inflater{};
    // A window of -15 means raw deflate with no zlib header, as ZIP stores it.
    if (inflateInit2(&inflater, -15) != Z_OK) {
        *error = VEKERR_INFLATE;
        return EZipPlain::kFailed;
    }
    // Makes sure inflateEnd runs on every return.
    struct InflateEnd {
        z_stream* stream;
        ~InflateEnd() { inflateEnd(stream); }
    } end{&inflater};

    uint64_t position = entry.dataOffset;
    uint64_t remaining = entry.packedSize;
    for (;;) {
        unsigned readNow = 0;
        // New input is read only once zlib has used up the last chunk. When nothing is left to
        // read, inflate runs on pending input alone.
        if (inflater.avail_in == 0 && remaining > 0) {
            readNow = ChunkOf(remaining, kDeflateInChunk);
            unsigned got = 0;
            if (!input.ReadAt(position, m_in.Data(), readNow, &got) || got != readNow) {
                *error = VEKERR_READ_DATA;
                return EZipPlain::kFailed;
            }
            inflater.next_in = m_in.Data();
            inflater.avail_in = readNow;
            position += readNow;
            remaining -= readNow;
        }
        inflater.next_out = m_out.Data();
        inflater.avail_out = kDeflateOutChunk;
        // Input that runs out before the end of the deflate stream comes back as Z_BUF_ERROR.
        int result = inflate(&inflater, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            *error = VEKERR_INFLATE;
            return EZipPlain::kFailed;
        }
        unsigned produced = kDeflateOutChunk - inflater.avail_out;
        *crc = VekCrc32(*crc, m_out.Data(), static_cast<int>(produced));
        // Consumed is readNow only on the pass that read input and 0 otherwise. Over the whole
        // entry, the consumed counts therefore add up to the packed size read.
        if (!output.Piece(m_out.Data(), produced, readNow)) {
            return EZipPlain::kFailed;
        }
        // Bytes after the end of the deflate stream are ignored.
        if (result == Z_STREAM_END) {
            return EZipPlain::kDone;
        }
    }
}
