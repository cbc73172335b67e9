// The entries most ZIP archives are made of: stored or deflate, not encrypted, in one file. They
// are decoded by one routine whether it runs on the extracting thread or ahead of it on another
// (zip_prefetch.h): it hands its decoded data out in pieces, each with the stored bytes read for
// it, exactly where the shared decoders write a chunk and report progress, so the host sees the
// same calls either way. A small entry is read with its local header at once and inflated whole;
// a larger one, or one whose data does not decode whole, goes through zlib in chunks.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "archive/core/whole_entry.h"
#include "archive/formats/zip/zip_records.h"

// What decoding needs of an entry, copied: another thread may decode it while the extracting
// thread changes the entry.
struct SZipPlainEntry {
    uint64_t headerOffset = 0;
    uint64_t dataOffset = 0;  // 0 while the local header has not been read
    uint64_t packedSize = 0;
    uint64_t size = 0;
    int32_t method = 0;
    uint32_t crc = 0;

    bool operator==(const SZipPlainEntry& other) const {
        return headerOffset == other.headerOffset && dataOffset == other.dataOffset &&
               packedSize == other.packedSize && size == other.size && method == other.method &&
               crc == other.crc;
    }
};

// What the entry's local header said, for the extracting thread to apply to the entry. Its
// extra field has nothing to add to a plain entry listed from the central directory, whose sizes
// and times stand: a header with an AES field is not taken.
struct SZipLocalFacts {
    bool read = false;
    uint8_t record[26] = {};  // the fixed fields after the signature
    uint64_t dataOffset = 0;
};

// Where the pieces go.
class IZipPlainOutput {
  public:
    // data[0..n) decoded, consumed stored bytes read for it (0 when none were). false stops the
    // decoding: the piece was refused, or the host asked to stop.
    virtual bool Piece(const uint8_t* data, unsigned n, int64_t consumed) = 0;

  protected:
    ~IZipPlainOutput() = default;
};

// Where the stored bytes come from.
class IZipPlainInput {
  public:
    // Up to n bytes at position; *got says how many came. false when reading failed.
    virtual bool ReadAt(uint64_t position, void* buffer, unsigned n, unsigned* got) = 0;
    virtual uint64_t Size() = 0;

  protected:
    ~IZipPlainInput() = default;
};

enum class EZipPlain {
    kNotTaken,  // nothing was handed out: the entry is left to the reader's general path
    kDone,      // every piece was taken; the CRC-32 of them all is to be compared
    kFailed,    // stopped: with the error code of a read (21) or of inflate (22), or 0 when the
                // output stopped it
};

class CZipPlainDecoder {
  public:
    // Stored bytes read at once and, for deflate, decoded bytes handed out at once while
    // streaming.
    static constexpr unsigned kStoredChunk = 256 * 1024;
    static constexpr unsigned kDeflateInChunk = 64 * 1024;
    static constexpr unsigned kDeflateOutChunk = 256 * 1024;

    CZipPlainDecoder() = default;
    ~CZipPlainDecoder();
    CZipPlainDecoder(const CZipPlainDecoder&) = delete;
    CZipPlainDecoder& operator=(const CZipPlainDecoder&) = delete;

    // Whether the entry is one of these. The reader's own conditions (one file, no state of its
    // own for the entry) are its to check.
    static bool Takes(int32_t method, uint32_t encryption, uint64_t packedSize, uint64_t size);

    // Decodes the entry. When its data offset was not known, facts receives its local header; a
    // header that is unusual in any way (or carries an AES field) leaves the entry not taken, for
    // the general path to read and report. *crc is the CRC-32 of all pieces when done, *error
    // the code when failed.
    EZipPlain Decode(const SZipPlainEntry& entry, IZipPlainInput& input, IZipPlainOutput& output,
                     SZipLocalFacts* facts, uint32_t* crc, unsigned* error);

    // Gives back the working buffers.
    void Release();

  private:
    EZipPlain Stream(const SZipPlainEntry& entry, IZipPlainInput& input, IZipPlainOutput& output,
                     uint32_t* crc, unsigned* error);
    EZipPlain Inflate(const SZipPlainEntry& entry, IZipPlainInput& input, IZipPlainOutput& output,
                      uint32_t* crc, unsigned* error);

    CVekWholeDecoder m_whole;
    CVekByteBuffer m_span;
    CVekByteBuffer m_decoded;
    CVekByteBuffer m_in;
    CVekByteBuffer m_out;
};
