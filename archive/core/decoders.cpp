// The decoders every format shares: stored, deflate, bzip2 and LZMA data, decrypted as it is
// read, with a CRC-32 over the decoded bytes and a progress report per chunk.
#include <zlib.h>

#include <memory>
#include <new>

#include "archive/core/bzip2_reader.h"
#include "archive/core/crc32.h"
#include "archive/core/errors.h"
#include "archive/core/extractor_impl.h"

extern "C" {
#include "LzmaDec.h"
}

namespace {

// kStoredChunk also sizes SChunk's stack buffer and the buffer FinishDecoding drains into.
constexpr unsigned kStoredChunk = 8192;
constexpr unsigned kBzip2Chunk = 8192;
constexpr unsigned kLzmaChunk = 65536;

// Caps a read at what is left, e.g. 10000 left with an 8192 chunk gives 8192, then 1808.
unsigned ChunkOf(int64_t remaining, unsigned chunk) {
    return remaining < static_cast<int64_t>(chunk) ? static_cast<unsigned>(remaining) : chunk;
}

// nothrow: the C decoder sees a null pointer and reports failure, instead of an exception crossing
// its frames.
void* LzmaAlloc(void*, size_t size) {
    return ::operator new(size, std::nothrow);
}
void LzmaFree(void*, void* address) {
    ::operator delete(address);
}
ISzAlloc g_lzmaAlloc = {LzmaAlloc, LzmaFree};

// A decoder's working buffer: on the stack in the usual size, from the heap when a format asked
// for larger chunks. data is null when that memory could not be had.
struct SChunk {
    // Sizes up to kStoredChunk use the local buffer. Because data may point into this object's own
    // array, an SChunk must not be copied or moved.
    explicit SChunk(unsigned size)
        : heap(size > sizeof(local) ? new (std::nothrow) unsigned char[size] : nullptr),
          data(size > sizeof(local) ? heap.get() : local) {}
    unsigned char local[kStoredChunk];
    std::unique_ptr<unsigned char[]> heap;
    unsigned char* data;
};

}  // namespace

// remaining starts at the stored size and the output bound at the entry's size. BeginDecryption
// then lowers remaining by the bytes that are not payload, e.g. a traditional entry of 1012 stored
// bytes keeps 1000 after its 12-byte header.
int CVekExtractorImpl::BeginDecoding(SVekEntry* entry, IVekInStream* input, int64_t* remaining) {
    *remaining = static_cast<int64_t>(entry->packedSize);
    m_outputLeft = entry->size;
    m_crypto.errorCode = 0;
    m_crypto.mode = static_cast<int>(entry->encryption);
    // FinishDecryption later reads the WinZip AES code from this same input, after the data.
    m_crypto.headerStream = input;
    if (m_crypto.mode != VEK_CRYPT_NONE && !m_crypto.BeginDecryption(entry, input, remaining)) {
        m_lastError = m_crypto.errorCode;
        return 0;
    }
    // The error is cleared only once decryption has begun, so a failed start keeps the crypto
    // object's reason.
    m_lastError = 0;
    return 1;
}

int CVekExtractorImpl::FinishDecoding(SVekEntry* entry, IVekInStream* input, int64_t remaining,
                                      bool streamFilters, uint32_t crc) {
    // The AES authentication code covers every stored byte, also those a decoder did not need
    // after the end of its stream.
    bool aes = VekIsCounterMode(m_crypto.mode);
    char rest[kStoredChunk];
    // Only the counter modes drain what the decoder left unread; in other modes leftover stored
    // bytes are not read.
    while (aes && remaining > 0) {
        unsigned n = ChunkOf(remaining, kStoredChunk);
        if (!input->ReadExact(rest, n)) {
            m_lastError = VEKERR_READ_DATA;
            return 0;
        }
        // When the stream already decrypts on read (LZMA), calling Filter here would decrypt those
        // bytes a second time.
        if (!streamFilters) {
            m_crypto.Filter(rest, static_cast<int>(n));
        }
        remaining -= n;
    }
    // Runs before the CRC check, so a wrong authentication code is reported before a CRC mismatch.
    if (!m_crypto.FinishDecryption()) {
        m_lastError = m_crypto.errorCode;
        return 0;
    }
    // A stored CRC of 0 skips the check; FinishWithCrc instead always compares, 0 included.
    if (entry->crc != 0 && entry->crc != crc) {
        m_lastError = VEKERR_CRC;
        return 0;
    }
    return 1;
}

int CVekExtractorImpl::FinishWithCrc(const SVekEntry* entry, uint32_t crc) {
    if (!m_crypto.FinishDecryption()) {
        m_lastError = m_crypto.errorCode;
        return 0;
    }
    if (crc != entry->crc) {
        m_lastError = VEKERR_CRC;
        return 0;
    }
    return 1;
}

// Zero-byte writes never reach the output, and a short write fails the same way as a refused one.
int CVekExtractorImpl::WriteDecoded(IVekOutStream* output, const void* data, unsigned count) {
    unsigned written = 0;
    // One byte past a known size is an error, and nothing of it is written.
    if (!TakeFromBound(&m_outputLeft, count) ||
        (count > 0 && (!output->Write(data, count, &written) || written != count))) {
        m_lastError = VEKERR_WRITE;
        return 0;
    }
    return 1;
}

// Dispatches on the entry's method number; any number without a case is reported as unsupported.
int CVekExtractorImpl::DecodeByMethod(SVekEntry* entry, IVekInStream* input,
                                      IVekOutStream* output) {
    switch (entry->method) {
        case 0:
            return DecodeStored(entry, input, output);
        case 8:
            return DecodeDeflate(entry, input, output);
        case 9:
            return InflateDeflate64(entry, input, output);
        case 12:
            return DecodeBzip2(entry, input, output);
        case 14:
            return DecodeLzma(entry, input, output);
        default:
            m_lastError = VEKERR_UNSUPPORTED_METHOD;
            return 0;
    }
}

int CVekExtractorImpl::DecodeStored(SVekEntry* entry, IVekInStream* input, IVekOutStream* output) {
    int64_t remaining = 0;
    if (!BeginDecoding(entry, input, &remaining)) {
        return 0;
    }
    // The chunk size is a member, so a format can ask for larger reads; above kStoredChunk it
    // comes from the heap.
    SChunk chunk(m_storedChunk);
    if (chunk.data == nullptr) {
        m_lastError = VEKERR_READ_DATA;
        return 0;
    }
    char* buffer = reinterpret_cast<char*>(chunk.data);
    const unsigned size = m_storedChunk;
    uint32_t crc = 0;
    while (remaining > 0) {
        unsigned n = ChunkOf(remaining, size);
        if (!input->ReadExact(buffer, n)) {
            m_lastError = VEKERR_READ_DATA;
            return 0;
        }
        // Order matters: decrypt, then CRC over the plain bytes, then write.
        m_crypto.Filter(buffer, static_cast<int>(n));
        crc = VekCrc32(crc, buffer, static_cast<int>(n));
        if (!WriteDecoded(output, buffer, n)) {
            return 0;
        }
        remaining -= n;
        // AddProgress returning 0 ends the extraction with whatever error it set.
        if (!AddProgress(n, n)) {
            return 0;
        }
    }
    // The loop stops only at remaining 0, so the drain in FinishDecoding reads nothing; false
    // because Filter was called here.
    return FinishDecoding(entry, input, remaining, false, crc);
}

int CVekExtractorImpl::DecodeDeflate(SVekEntry* entry, IVekInStream* input, IVekOutStream* output) {
    int64_t remaining = 0;
    uint32_t crc = 0;
    unsigned unused = 0;
    if (!BeginDecoding(entry, input, &remaining) ||
        !InflateInto(input, output, &remaining, &crc, &unused)) {
        return 0;
    }
    return FinishDecoding(entry, input, remaining, false, crc);
}

int CVekExtractorImpl::InflateInto(IVekInStream* input, IVekOutStream* output, int64_t* remaining,
                                   uint32_t* crc, unsigned* unused) {
    z_stream inflater{};
    // A negative window size asks zlib for raw deflate, with a 32 KiB window and no zlib header or
    // trailer.
    if (inflateInit2(&inflater, -15) != Z_OK) {
        m_lastError = VEKERR_INFLATE;
        return 0;
    }
    // The inflater's state and window go on every path out.
    struct InflateEnd {
        z_stream* stream;
        ~InflateEnd() { inflateEnd(stream); }
    } end{&inflater};

    SChunk inChunk(m_deflateInChunk);
    SChunk outChunk(m_deflateOutChunk);
    if (inChunk.data == nullptr || outChunk.data == nullptr) {
        m_lastError = VEKERR_INFLATE;
        return 0;
    }
    unsigned char* in = inChunk.data;
    unsigned char* out = outChunk.data;
    const unsigned outSize = m_deflateOutChunk;
    for (;;) {
        unsigned readNow = 0;
        // New input is read only once inflate has used up the last chunk; after the stored size is
        // spent, inflate runs on what it still holds.
        if (inflater.avail_in == 0 && *remaining > 0) {
            readNow = ChunkOf(*remaining, m_deflateInChunk);
            if (!input->ReadExact(in, readNow)) {
                m_lastError = VEKERR_READ_DATA;
                return 0;
            }
            m_crypto.Filter(reinterpret_cast<char*>(in), static_cast<int>(readNow));
            inflater.next_in = in;
            inflater.avail_in = readNow;
            *remaining -= readNow;
        }
        inflater.next_out = out;
        inflater.avail_out = outSize;
        // Input that runs out before the end of the deflate stream comes back as Z_BUF_ERROR.
        int result = inflate(&inflater, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            m_lastError = VEKERR_INFLATE;
            return 0;
        }
        unsigned produced = outSize - inflater.avail_out;
        *crc = VekCrc32(*crc, out, static_cast<int>(produced));
        if (!WriteDecoded(output, out, produced)) {
            return 0;
        }
        // readNow is 0 on passes that reuse earlier input, so stored bytes are counted once.
        if (!AddProgress(readNow, produced)) {
            return 0;
        }
        if (result == Z_STREAM_END) {
            *unused = inflater.avail_in;
            return 1;
        }
    }
}

int CVekExtractorImpl::DecodeBzip2(SVekEntry* entry, IVekInStream* input, IVekOutStream* output) {
    int64_t remaining = 0;
    uint32_t crc = 0;
    unsigned unused = 0;
    if (!BeginDecoding(entry, input, &remaining) ||
        !Bunzip2Into(input, output, &remaining, &crc, &unused)) {
        return 0;
    }
    // Decoding ends with the first bzip2 stream; what follows is not this entry's.
    return FinishDecoding(entry, input, remaining, false, crc);
}

int CVekExtractorImpl::Bunzip2Into(IVekInStream* input, IVekOutStream* output, int64_t* remaining,
                                   uint32_t* crc, unsigned* unused) {
    std::unique_ptr<CVekBzip2Reader> reader(new (std::nothrow) CVekBzip2Reader());
    if (!reader || !reader->Open(input, &m_crypto, *remaining)) {
        m_lastError = VEKERR_BZIP2;
        return 0;
    }
    char out[kBzip2Chunk];
    // The reader pulls input itself, so progress is measured from the change in stream position
    // between outputs.
    int64_t reported = input->GetPosition();
    while (!reader->AtStreamEnd()) {
        int produced = reader->Read(out, kBzip2Chunk);
        if (produced < 0) {
            m_lastError = VEKERR_BZIP2;
            return 0;
        }
        // Zero output ends the loop even before the stream end is seen; what remains is left to
        // FinishDecoding.
        if (produced == 0) {
            break;
        }
        *crc = VekCrc32(*crc, out, produced);
        if (!WriteDecoded(output, out, static_cast<unsigned>(produced))) {
            return 0;
        }
        int64_t position = input->GetPosition();
        int64_t consumed = position - reported;
        reported = position;
        if (!AddProgress(consumed, produced)) {
            return 0;
        }
    }
    *remaining = reader->Budget();
    *unused = reader->Unused();
    return 1;
}

int CVekExtractorImpl::DecodeLzma(SVekEntry* entry, IVekInStream* input, IVekOutStream* output) {
    int64_t remaining = 0;
    if (!BeginDecoding(entry, input, &remaining)) {
        return 0;
    }
    // Everything read from here on, the LZMA header included, is decrypted by the stream.
    bool filtered = m_crypto.mode != VEK_CRYPT_NONE;
    if (filtered) {
        input->SetFilter(&m_crypto);
    }
    // The destructor runs after the return value is computed, so the filter is still attached
    // while FinishDecoding reads. That is why the crypto object passes the stored code through
    // unchanged.
    struct Detach {
        IVekInStream* stream;
        bool active;
        ~Detach() {
            if (active) {
                stream->SetFilter(nullptr);
            }
        }
    } detach{input, filtered};

    // The ZIP form of LZMA: version (2 bytes), properties size (2 bytes, always 5), properties.
    unsigned char header[9];
    // Bytes 2 and 3 are a little-endian properties size that must equal 5; bytes 4 to 8 are the
    // five LZMA property bytes.
    if (!input->ReadExact(header, sizeof(header)) || header[2] != 5 || header[3] != 0) {
        m_lastError = VEKERR_LZMA_HEADER;
        return 0;
    }
    remaining -= sizeof(header);
    unsigned char* props = header + 4;
    // A dictionary larger than the whole output is never used: do not let an archive make us
    // allocate gigabytes for a small entry.
    if (entry->size != VEK_UNKNOWN_SIZE) {
        // Property bytes 1 to 4 are the dictionary size, little-endian. For example, a 1000-byte
        // entry asking for 16 MiB is cut to 4096. needed is used only when it is below a 32-bit
        // value, so the narrowing cast keeps it whole.
        uint32_t dictionary = static_cast<uint32_t>(props[1]) | (uint32_t{props[2]} << 8) |
                              (uint32_t{props[3]} << 16) | (uint32_t{props[4]} << 24);
        uint64_t needed = entry->size < 4096 ? 4096 : entry->size;
        if (dictionary > needed) {
            uint32_t smaller = static_cast<uint32_t>(needed);
            for (int i = 0; i < 4; ++i) {
                props[1 + i] = static_cast<unsigned char>(smaller >> (8 * i));
            }
        }
    }
    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    if (LzmaDec_Allocate(&decoder, props, LZMA_PROPS_SIZE, &g_lzmaAlloc) != SZ_OK) {
        m_lastError = VEKERR_LZMA_INIT;
        return 0;
    }
    struct Free {
        CLzmaDec* decoder;
        ~Free() { LzmaDec_Free(decoder, &g_lzmaAlloc); }
    } free{&decoder};
    LzmaDec_Init(&decoder);

    std::unique_ptr<unsigned char[]> in(new (std::nothrow) unsigned char[kLzmaChunk]);
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[kLzmaChunk]);
    if (!in || !out) {
        m_lastError = VEKERR_LZMA_INIT;
        return 0;
    }
    uint64_t outRemaining = entry->size;
    bool sizeKnown = entry->size != VEK_UNKNOWN_SIZE;
    size_t inPos = 0;
    size_t inSize = 0;
    uint32_t crc = 0;
    bool damaged = false;
    for (;;) {
        unsigned readNow = 0;
        if (inPos == inSize && remaining > 0) {
            readNow = ChunkOf(remaining, kLzmaChunk);
            if (!input->ReadExact(in.get(), readNow)) {
                m_lastError = VEKERR_READ_DATA;
                return 0;
            }
            remaining -= readNow;
            inPos = 0;
            inSize = readNow;
        }
        // Near the end of a known size, exactly the rest is asked for and the end is demanded. For
        // example, 70000 bytes decode as 65536 with LZMA_FINISH_ANY, then 4464 with
        // LZMA_FINISH_END.
        bool lastPiece = sizeKnown && outRemaining < kLzmaChunk;
        SizeT produced = lastPiece ? static_cast<SizeT>(outRemaining) : kLzmaChunk;
        // consumed and produced go in as the space available and come back as what the decoder
        // used and wrote.
        SizeT consumed = inSize - inPos;
        ELzmaStatus status;
        SRes result =
            LzmaDec_DecodeToBuf(&decoder, out.get(), &produced, in.get() + inPos, &consumed,
                                lastPiece ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        inPos += consumed;
        crc = VekCrc32(crc, out.get(), static_cast<int>(produced));
        if (!WriteDecoded(output, out.get(), static_cast<unsigned>(produced))) {
            return 0;
        }
        if (sizeKnown) {
            outRemaining -= produced;
        }
        // Output produced before an error is already written and counted in the CRC.
        damaged = result != SZ_OK;
        // A pass that neither consumes nor produces ends the loop, which stops it spinning once
        // the input is spent.
        if (damaged || (sizeKnown && outRemaining == 0) || (consumed == 0 && produced == 0) ||
            status == LZMA_STATUS_FINISHED_WITH_MARK) {
            break;
        }
        if (!AddProgress(readNow, static_cast<int64_t>(produced))) {
            return 0;
        }
    }
    // A data error is judged by the CRC; an entry without one must not pass for intact.
    if (damaged && entry->crc == 0) {
        m_lastError = VEKERR_INFLATE;
        return 0;
    }
    // true: the stream's filter decrypts whatever FinishDecoding still drains. A damaged entry
    // with a stored CRC is rejected there by the CRC comparison.
    return FinishDecoding(entry, input, remaining, true, crc);
}
