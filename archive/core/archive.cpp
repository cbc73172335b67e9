/*
 * Open resets the holder, opens a stream on the path and keeps a queried reference to it, then
 * tries the extractor of each detected format from the same start position until one opens. Once
 * an extractor is kept, the stream reference is given up and later calls (password, extraction,
 * sizes, comment) go only to m_extractor. m_lastError holds the reason for a failed or damaged
 * open and is cleared on a clean one; Close resets every field except it and the code page.
 */
#include "archive/core/archive.h"

#include <cwchar>
#include <vector>

#include "archive/core/errors.h"
#include "archive/core/extractor_factory.h"
#include "archive/core/format_detection.h"
#include "archive/core/input_stream.h"
#include "archive/core/size_sum.h"
#include "archive/core/text_conversion.h"
#include "archive/platform/codepage.h"

int CVekArchive::Open(const wchar_t* path, const char* password) {
    Close();
    m_lastError = 0;  // a reason from an earlier archive is not this one's
    if (path == nullptr) {
        return 0;
    }
    IVekInStream* opened = OpenInputStream(path);
    if (opened == nullptr) {
        m_lastError = VEKERR_CANNOT_OPEN_FILE;
        return 0;
    }
    // hold gives up the reference from OpenInputStream when Open returns; m_stream keeps the one
    // obtained through QueryInterface, which ReleaseStream gives back.
    CVekRef<IVekInStream> hold(opened);
    void* queried = nullptr;
    if (opened->QueryInterface(IVekInStream::kIid, &queried) != VEK_S_OK) {
        return 0;
    }
    m_stream = static_cast<IVekInStream*>(queried);
    m_fileSize = m_stream->GetSize();
    return CreateAndOpenExtractor(path, password);
}

int CVekArchive::CreateAndOpenExtractor(const wchar_t* path, const char* password) {
    const wchar_t* extension = std::wcsrchr(path, L'.');
    // Detection may move the stream, so each later open starts again from this position.
    int64_t start = m_stream->GetPosition();
    std::vector<int> types = DetectFormatCandidates(m_stream, extension);
    m_stream->Seek(start, VEK_SEEK_SET);
    // A program stub may hold another format's bytes before its own archive: each candidate
    // is opened in turn, and the first that opens cleanly is kept. Failing that, the first that
    // could list something is shown as damaged; failing that too, the first one's reason
    // stands.
    int damagedType = VEK_FORMAT_UNKNOWN;
    unsigned firstError = 0;
    bool tried = false;
    for (size_t i = 0; i < types.size(); ++i) {
        int type = types[i];
        if (type <= VEK_FORMAT_UNKNOWN || type > VEK_FORMAT_LAST) {
            continue;
        }
        // A damaged result is accepted only from the final candidate, and only when no earlier one
        // was damaged; every other candidate refuses damage. For example, with candidates A and B,
        // if A lists part and B fails, A is remembered and reopened below; if B lists part too, B
        // is dropped and A still wins.
        bool last = i + 1 == types.size() && damagedType == VEK_FORMAT_UNKNOWN;
        int result = OpenAs(type, path, password, start, !last);
        if (result == kOpened || (result == kOpenedDamaged && last)) {
            return 1;
        }
        if (!tried) {
            firstError = m_lastError;
            tried = true;
        }
        if (result == kOpenedDamaged) {
            if (damagedType == VEK_FORMAT_UNKNOWN) {
                damagedType = type;
            }
            DropExtractor();
        }
    }
    if (damagedType != VEK_FORMAT_UNKNOWN) {
        // The first damaged candidate is reopened without refusing damage, so kOpenedDamaged
        // counts as success here.
        return OpenAs(damagedType, path, password, start, false) != kFailed ? 1 : 0;
    }
    // When no candidate was in range, nothing was tried and m_lastError keeps Open's reset value
    // of 0.
    Close();  // keeps the last error: an unknown format is not an error code of its own
    if (tried) {
        m_lastError = firstError;
    }
    return 0;
}

int CVekArchive::OpenAs(int type, const wchar_t* path, const char* password, int64_t start,
                        bool refuseDamaged) {
    m_type = type;
    m_extractor = CreateExtractor(type);
    if (m_extractor == nullptr) {
        return kFailed;
    }
    if (password != nullptr) {
        m_extractor->SetPassword(password);
    }
    m_extractor->SetCodePage(m_codePage);
    // Every candidate reads from the same start, whatever the previous one consumed.
    m_stream->Seek(start, VEK_SEEK_SET);
    int ok = m_extractor->OpenStream(m_stream);
    if (!ok) {
        SVekEntryList* list = m_extractor->GetEntryList();
        // When the stream open failed and fileCount is 0, the extractor gets a second chance on
        // the path itself.
        if (list->fileCount == 0 && m_extractor->OpenFile(path)) {
            ok = 1;
        } else {
            // A failure always names a reason, also where the format's reader gave none.
            m_lastError = m_extractor->GetLastErrorCode();
            if (m_lastError == 0) {
                // For example, with no code from the reader, 0 listed entries give
                // VEKERR_NOT_ARCHIVE and 3 listed give VEKERR_DAMAGED.
                m_lastError = list->count == 0 ? VEKERR_NOT_ARCHIVE : VEKERR_DAMAGED;
            }
            // Nothing listed: the extractor is dropped (m_type reset with it) and the caller moves
            // on.
            if (list->count == 0) {
                DropExtractor();
                return kFailed;
            }
            if (refuseDamaged) {
                return kOpenedDamaged;
            }
            // Show what could be read, with the error.
            m_damaged = 1;
        }
    }
    // Both kept outcomes give up the host's stream reference; from here on only m_extractor is
    // used.
    ReleaseStream();
    // A clean open clears a reason left by an earlier candidate; a damaged one keeps its reason
    // for GetLastErrorCode.
    if (!m_damaged) {
        m_lastError = 0;
    }
    m_path = path;
    m_encrypted = m_extractor->IsEncrypted();
    return m_damaged ? kOpenedDamaged : kOpened;
}

// The stream and m_lastError are left alone, so CreateAndOpenExtractor can drop one candidate and
// try the next on the same stream.
void CVekArchive::DropExtractor() {
    if (m_extractor != nullptr) {
        m_extractor->Close();
        delete m_extractor;
        m_extractor = nullptr;
    }
    m_damaged = 0;
    m_type = 0;
}

void CVekArchive::ReleaseStream() {
    if (m_stream != nullptr) {
        m_stream->Release();
        m_stream = nullptr;
    }
}

void CVekArchive::Close() {
    ReleaseStream();
    DropExtractor();
    m_path.clear();
    m_encrypted = 0;
    m_fileSize = 0;
    m_selection.clear();
}

void CVekArchive::SetPassword(const wchar_t* password) {
    if (m_extractor == nullptr) {
        return;
    }
    // A null password is passed through as null; the converted copy lives only for this call.
    char* narrow =
        password != nullptr ? ToMultiByteString(password, vek::platform::VEK_CP_ACP) : nullptr;
    m_extractor->SetPassword(narrow);
    delete[] narrow;
}

int CVekArchive::ExtractSelection(const wchar_t* folder) {
    if (m_extractor == nullptr) {
        return 0;
    }
    if (m_selection.empty()) {
        return m_extractor->ExtractAllItemsTo(folder);
    }
    return m_extractor->ExtractItemsTo(m_selection.data(),
                                       static_cast<unsigned>(m_selection.size()), folder);
}

int CVekArchive::GetSelectionSizes(int64_t* packed, int64_t* size) {
    // With no extractor or no list, 0 is returned and packed and size are not written.
    SVekEntryList* list = m_extractor != nullptr ? m_extractor->GetEntryList() : nullptr;
    if (list == nullptr) {
        return 0;
    }
    SumSelectionSizes(*list, m_selection.data(), m_selection.size(), packed, size);
    return 1;
}

std::wstring CVekArchive::GetComment() const {
    // The cast gives null both when no extractor is open and when the format's extractor has no
    // comment interface.
    auto* comment = dynamic_cast<IVekArchiveComment*>(m_extractor);
    const wchar_t* text = comment != nullptr ? comment->GetArchiveComment() : nullptr;
    return text != nullptr ? std::wstring(text) : std::wstring();
}
