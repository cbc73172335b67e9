/*
 * Writes one file, either straight to a path or staged. OpenStaged creates a new temporary file
 * beside the target, Commit moves it over the target, and Close without Commit deletes it. Every
 * open path cleans the path with SanitizePath and ends in Adopt, which takes ownership of the
 * handle and the path copy. Attributes set while staged are kept and applied to the target only
 * after the move, and the written count survives Commit's own Close.
 */
#include "archive/core/out_file_stream.h"

#include <new>
#include <string>

#include "archive/core/paths.h"
#include "archive/core/text_conversion.h"
#include "archive/core/time_conversion.h"
#include "archive/platform/codepage.h"

namespace plat = vek::platform;

namespace {

// How many numbered temporary names OpenStaged tries before it gives up.
constexpr unsigned kTemporaryAttempts = 1000;

// Digits come least significant first and are appended in reverse: 407 gives '7', '0', '4', then
// "407". Twelve slots hold any 32-bit value.
void AppendNumber(std::wstring& text, unsigned value) {
    wchar_t digits[12];
    size_t count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        text += digits[--count];
    }
}

bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// A new[] copy for Adopt, which owns and deletes it; null when allocation fails.
wchar_t* CopyOf(const std::wstring& text) {
    wchar_t* copy = new (std::nothrow) wchar_t[text.size() + 1];
    if (copy != nullptr) {
        text.copy(copy, text.size());
        copy[text.size()] = L'\0';
    }
    return copy;
}

}  // namespace

CVekOutFileStream::~CVekOutFileStream() {
    Close();
}

// Takes ownership even on failure: closes the handle and deletes the path.
int CVekOutFileStream::Adopt(plat::FileHandle file, wchar_t* path) {
    if (file == plat::kInvalidFile || path == nullptr) {
        plat::CloseFile(file);
        delete[] path;
        return 0;
    }
    m_file = file;
    m_path = path;
    return 1;
}

int CVekOutFileStream::Open(const wchar_t* path) {
    Close();
    if (path == nullptr) {
        return 0;
    }
    // The stored path and the file created are both the cleaned form.
    wchar_t* copy = CopyOf(SanitizePath(path));
    if (copy == nullptr) {
        return 0;
    }
    return Adopt(plat::CreateFileForWriting(copy), copy);
}

int CVekOutFileStream::OpenA(const char* path) {
    Close();
    if (path == nullptr) {
        return 0;
    }
    std::string clean = SanitizePath(path);
    // The narrow path is opened as cleaned; only the stored name is widened.
    return Adopt(plat::CreateFileForWritingA(clean.c_str()),
                 ToWideString(clean.c_str(), plat::VEK_CP_ACP));
}

int CVekOutFileStream::Write(const void* data, unsigned count, unsigned* written) {
    uint32_t done = 0;
    bool ok = m_file != plat::kInvalidFile && plat::WriteFileData(m_file, data, count, &done);
    if (ok) {
        // Only successful writes are counted, though done is reported either way.
        m_written += done;
    }
    if (written != nullptr) {
        *written = done;
    }
    return ok ? 1 : 0;
}

void CVekOutFileStream::CloseHandleAndPath() {
    plat::CloseFile(m_file);
    m_file = plat::kInvalidFile;
    delete[] m_path;
    m_path = nullptr;
}

int CVekOutFileStream::Close() {
    // A staged file still open here was never committed, so its temporary is removed; Commit
    // clears m_staged first to avoid that.
    bool dropTemporary = m_staged && m_path != nullptr;
    if (dropTemporary) {
        plat::CloseFile(m_file);
        m_file = plat::kInvalidFile;
        plat::RemoveFile(m_path);
    }
    CloseHandleAndPath();
    m_written = 0;
    m_staged = false;
    m_target.clear();
    m_hasAttributes = false;
    m_attributes = 0;
    return 1;
}

int CVekOutFileStream::OpenStaged(const wchar_t* target) {
    Close();
    if (target == nullptr) {
        return 0;
    }
    std::wstring clean = SanitizePath(target);
    // Either separator splits folder from leaf; a path ending in one has no leaf and is refused.
    size_t cut = clean.find_last_of(L"\\/");
    size_t leafStart = cut == std::wstring::npos ? 0 : cut + 1;
    if (leafStart >= clean.size()) {
        return 0;
    }
    // "~name.N.tmp" beside the target, as long as the target's name where that can be: a
    // name or path the system refuses is then refused here, before anything is decoded.
    std::wstring leaf = clean.substr(leafStart);
    std::wstring folder = clean.substr(0, leafStart);
    for (unsigned attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        // ".N.tmp", made by hand: the wide printf behind std::to_wstring costs more than the
        // rest of the name for a small file.
        std::wstring suffix = L".";
        AppendNumber(suffix, attempt);
        suffix += L".tmp";
        // Trims the leaf so the name keeps the target's length: "data.bin" (8) with ".0.tmp" (6)
        // keeps 1, giving "~d.0.tmp". A leaf not longer than the suffix plus one is kept whole.
        size_t keep =
            leaf.size() > suffix.size() + 1 ? leaf.size() - suffix.size() - 1 : leaf.size();
        // Never cut a UTF-16 surrogate pair in two.
        if (keep > 0 && keep < leaf.size() && IsHighSurrogate(leaf[keep - 1])) {
            --keep;
        }
        std::wstring name = folder + L"~" + leaf.substr(0, keep) + suffix;
        bool taken = false;
        // taken reports that the name already exists; the next number is then tried.
        plat::FileHandle file = plat::CreateNewFileForWriting(name.c_str(), &taken);
        if (file != plat::kInvalidFile) {
            m_target = clean;
            m_staged = true;
            return Adopt(file, CopyOf(name));
        }
        // Any other failure ends the search at once.
        if (!taken) {
            return 0;
        }
    }
    return 0;
}

int CVekOutFileStream::Commit() {
    if (!m_staged || m_path == nullptr) {
        return 0;
    }
    plat::CloseFile(m_file);
    m_file = plat::kInvalidFile;
    bool moved = plat::MoveFileReplacing(m_path, m_target.c_str());
    if (!moved) {
        // A failed move deletes the temporary, so nothing staged is left behind.
        plat::RemoveFile(m_path);
    } else if (m_hasAttributes) {
        plat::SetPathAttributes(m_target.c_str(), m_attributes);
    }
    // Close resets m_written, so it is saved and restored; clearing m_staged first keeps Close
    // from removing anything.
    uint64_t written = m_written;
    m_staged = false;
    Close();
    m_written = written;
    return moved ? 1 : 0;
}

int CVekOutFileStream::SetModifyTime(int64_t unixSeconds) {
    int64_t fileTime = 0;
    // Needs an open handle; a time FILETIME cannot hold is refused.
    if (m_file == plat::kInvalidFile || !UnixTimeToFileTime(unixSeconds, &fileTime)) {
        return 0;
    }
    return plat::SetLastWriteTime(m_file, fileTime);
}

int CVekOutFileStream::SetAttributes(uint32_t attributes) {
    // While staged, attributes wait for Commit so they land on the target, not on the temporary;
    // the latest call wins.
    if (m_staged) {
        m_hasAttributes = true;
        m_attributes = attributes;
        return m_path != nullptr;
    }
    return m_path != nullptr && plat::SetPathAttributes(m_path, attributes);
}
