// ZIP method 9, the enhanced deflate with a 64 KiB window. zlib cannot decode it, so the blocks
// are decoded by our own decoder; this file drives it: stored bytes come in chunks, decrypted,
// the window goes out with a running CRC, and progress, skip and cancel are handled between
// blocks.
#include <memory>
#include <new>

#include "archive/core/crc32.h"
#include "archive/core/deflate64_blocks.h"
#include "archive/core/errors.h"
#include "archive/core/extractor_impl.h"

namespace {

// Stored bytes are read this many at a time.
constexpr unsigned kInputChunk = 64 * 1024;

struct Deflate64Run {
    IVekInStream* input;
    IVekOutStream* output;
    CVekCrypto* crypto;
    uint64_t* outputLeft;  // decoded bytes the entry's size still allows
    int64_t remaining;     // stored bytes still to be taken
    uint8_t* chunk;        // kInputChunk bytes
    bool inputFailed = false;
    int64_t consumed = 0;  // stored bytes taken since the last progress report
    int64_t produced = 0;  // decoded bytes written since the last progress report
    unsigned callbackError = 0;
    uint32_t crc = 0;
};

size_t FillStored(void* context, const uint8_t** data) {
    Deflate64Run* run = static_cast<Deflate64Run*>(context);
    // The decoder reads ahead to fill its bit buffer and may ask for bytes past the end of a
    // complete stream, so running out is no error here: the decoder fails with 22 only if it
    // needed those bits. A read that fails, or brings fewer bytes than asked, ends the input
    // after what it brought.
    if (run->remaining <= 0 || run->inputFailed) {
        return 0;
    }
    unsigned want =
        run->remaining < kInputChunk ? static_cast<unsigned>(run->remaining) : kInputChunk;
    unsigned got = 0;
    if (!run->input->Read(run->chunk, want, &got) || got < want) {
        run->inputFailed = true;
    }
    if (got == 0) {
        return 0;
    }
    if (run->crypto->mode != VEK_CRYPT_NONE) {
        run->crypto->Filter(reinterpret_cast<char*>(run->chunk), static_cast<int>(got));
    }
    run->remaining -= got;
    run->consumed += got;
    *data = run->chunk;
    return got;
}

int FlushDecoded(void* context, const uint8_t* data, unsigned n) {
    Deflate64Run* run = static_cast<Deflate64Run*>(context);
    unsigned written = 0;
    if (!TakeFromBound(run->outputLeft, n) || !run->output->Write(data, n, &written) ||
        written != n) {
        run->callbackError = VEKERR_WRITE;
        return 1;
    }
    run->produced += n;
    run->crc = VekCrc32(run->crc, data, static_cast<int>(n));
    return 0;
}

}  // namespace

int CVekExtractorImpl::InflateDeflate64(SVekEntry* entry, IVekInStream* input,
                                        IVekOutStream* output) {
    int64_t remaining = 0;
    if (!BeginDecoding(entry, input, &remaining)) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kInputChunk]);
    Deflate64Run run{input, output, &m_crypto, &m_outputLeft, remaining, chunk.get()};
    CVekDeflate64Decoder decoder(FillStored, FlushDecoded, &run);
    if (!chunk || !decoder.IsReady()) {
        m_lastError = VEKERR_INFLATE;
        return 0;
    }

    bool last = false;
    while (!last) {
        CVekDeflate64Decoder::Result result = decoder.DecodeBlock(&last);
        if (result == CVekDeflate64Decoder::kOk && last) {
            result = decoder.FlushWindow();
        }
        if (result != CVekDeflate64Decoder::kOk) {
            m_lastError = run.callbackError != 0 ? run.callbackError : VEKERR_INFLATE;
            return 0;
        }
        // Once per block, however many windows it filled.
        if (!AddProgress(run.consumed, run.produced)) {
            return 0;
        }
        run.consumed = 0;
        run.produced = 0;
    }
    if (run.callbackError != 0) {
        m_lastError = run.callbackError;
        return 0;
    }
    return FinishDecoding(entry, input, run.remaining, false, run.crc);
}
