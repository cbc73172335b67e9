/*
 * Reads one file through a 2048-byte read-ahead buffer and a logical position that every platform
 * read names explicitly. Open and OpenA close what was open, then hand a handle and an owned name
 * copy to Adopt, which either keeps both or frees both. Read serves bytes from the buffer, refills
 * the buffer for small requests and reads large ones straight into the caller's memory, then runs
 * the filter over what it delivered. Seek only moves the position, and keeps the buffered bytes
 * when a relative move stays inside them. ReadAt leaves all of that state alone.
 */
#include "archive/core/in_file_stream.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "archive/core/text_conversion.h"
#include "archive/platform/codepage.h"

namespace plat = vek::platform;

// One buffer for the stream's whole life, reused across Open and Close; Close only empties it.
CVekInFileStream::CVekInFileStream() : m_buffer(new (std::nothrow) unsigned char[kBufferSize]) {}

CVekInFileStream::~CVekInFileStream() {
    Close();
    delete[] m_buffer;
}

// Owns both arguments from here: on any failure it closes the handle and deletes the name. The
// size is read once, and IsEnd and SEEK_END use it.
int CVekInFileStream::Adopt(plat::FileHandle file, wchar_t* fileName) {
    uint64_t size = 0;
    if (file == plat::kInvalidFile || fileName == nullptr || !plat::QueryFileSize(file, &size)) {
        plat::CloseFile(file);
        delete[] fileName;
        return 0;
    }
    m_file = file;
    m_size = size;
    m_fileName = fileName;
    return 1;
}

int CVekInFileStream::Open(const wchar_t* path) {
    Close();
    if (path == nullptr) {
        return 0;
    }
    size_t length = std::wcslen(path);
    // A failed copy stays null, and Adopt then fails after closing the handle it was given.
    wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
    if (copy != nullptr) {
        std::wmemcpy(copy, path, length + 1);
    }
    return Adopt(plat::OpenFileForReading(path, true), copy);
}

int CVekInFileStream::OpenA(const char* path) {
    Close();
    if (path == nullptr) {
        return 0;
    }
    // The kept name is converted from the system code page; if ToWideString gives null, Adopt
    // fails.
    return Adopt(plat::OpenFileForReadingA(path), ToWideString(path, vek::platform::VEK_CP_ACP));
}

int CVekInFileStream::ReadExact(void* buffer, unsigned count) {
    unsigned got = 0;
    // Succeeds only when every byte came, so a short read at the end fails.
    return Read(buffer, count, &got) && got == count;
}

int CVekInFileStream::Read(void* buffer, unsigned count, unsigned* got) {
    unsigned localGot = 0;
    // got may be null; the count then goes to a local.
    unsigned& delivered = got != nullptr ? *got : localGot;
    delivered = 0;
    if (m_buffer == nullptr || m_file == plat::kInvalidFile) {
        return 0;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    unsigned n = count;
    int ok = 1;
    unsigned available = static_cast<unsigned>(m_filled - m_index);

    if (n <= available) {
        std::memcpy(out, m_buffer + m_index, n);
        m_index += static_cast<int>(n);
        m_position += n;
        delivered = n;
    } else {
        if (available > 0) {
            std::memcpy(out, m_buffer + m_index, available);
            m_position += available;
            delivered = available;
            n -= available;
        }
        // Emptied before either path, so after a failed refill the next read starts fresh at
        // m_position.
        EmptyBuffer();
        // Reads name their position: the file pointer is never used, so a seek costs no call
        // to the system, and other threads may read the same file at the same time (ReadAt).
        if (n < m_bufferSize) {
            // A refill that brings nothing fails the call, even after the buffered bytes above:
            // a reader asking for more than is left is at a truncated record.
            uint32_t filled = 0;
            if (!plat::ReadFileDataAt(m_file, m_position, m_buffer, m_bufferSize, &filled) ||
                filled == 0) {
                ok = 0;
            } else {
                m_filled = static_cast<int>(filled);
                // A refill may bring less than n near the end, and the call then succeeds short:
                // 100 asked, 40 buffered and 30 left in the file gives 70.
                unsigned take = n < filled ? n : filled;
                std::memcpy(out + delivered, m_buffer, take);
                m_index = static_cast<int>(take);
                m_position += take;
                delivered += take;
            }
        } else {
            // 2048 or more bytes still wanted bypass the buffer, which stays empty.
            uint32_t direct = 0;
            if (!plat::ReadFileDataAt(m_file, m_position, out + delivered, n, &direct)) {
                ok = 0;
            } else {
                delivered += direct;
                m_position += direct;
            }
        }
    }
    // The filter sees each delivered byte once, buffered ones included, and only when the call
    // succeeds.
    if (ok && m_filter != nullptr && delivered > 0) {
        m_filter->Filter(reinterpret_cast<char*>(out), static_cast<int>(delivered));
    }
    return ok;
}

int CVekInFileStream::ReadAt(int64_t position, void* buffer, unsigned count, unsigned* got) const {
    uint32_t done = 0;
    bool ok = m_file != plat::kInvalidFile &&
              plat::ReadFileDataAt(m_file, position, buffer, count, &done);
    *got = done;
    return ok ? 1 : 0;
}

int64_t CVekInFileStream::Seek(int64_t offset, unsigned origin) {
    // Only the logical position moves; the next read names it. A position past the end or
    // before the start makes that read fail rather than this seek.
    switch (origin) {
        case VEK_SEEK_SET:
            m_position = offset;
            EmptyBuffer();
            break;
        case VEK_SEEK_CUR:
            if (offset == 0) {
                return m_position;
            }
            // Forward moves strictly inside the buffered bytes keep them: with 2048 filled and
            // index 100, +1947 keeps them, +1948 empties the buffer.
            if (offset > 0 && offset < m_filled - m_index) {
                m_index += static_cast<int>(offset);
                m_position += offset;
                return m_position;
            }
            // Backward moves of up to m_index bytes reuse bytes already read.
            if (offset < 0 && -offset <= m_index) {
                m_index -= static_cast<int>(-offset);
                m_position += offset;
                return m_position;
            }
            m_position += offset;
            EmptyBuffer();
            break;
        case VEK_SEEK_END:
            EmptyBuffer();
            m_position = static_cast<int64_t>(m_size) - offset;
            break;
        default:
            break;
    }
    return m_position;
}

// The buffer allocation and the filter survive Close.
int CVekInFileStream::Close() {
    plat::CloseFile(m_file);
    m_file = plat::kInvalidFile;
    EmptyBuffer();
    delete[] m_fileName;
    m_fileName = nullptr;
    return 1;
}
