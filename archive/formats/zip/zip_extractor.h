// ZIP archives: plain, self-extracting (a program in front), split (joined by the multi-volume
// stream) and ZIP64. The entry list comes from the central directory when it can be found and
// trusted, else from a walk over the local headers. Names and times are read as their writer
// meant them: Unicode path fields, unflagged UTF-8 names, exact times from the NTFS and
// extended timestamp fields.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "archive/core/extractor_impl.h"
#include "archive/core/multi_volume_stream.h"

#include "archive/formats/zip/zip_plain.h"
#include "archive/formats/zip/zip_prefetch.h"
#include "archive/formats/zip/zip_records.h"

class CVekUnZip : public CVekExtractorImpl {
  public:
    CVekUnZip();
    ~CVekUnZip() override { Close(); }

  protected:
    int ReadDirectory() override;
    void ReleaseFormatState() override;
    void ResetFormatState() override;
    int ExtractEntryData(int index, SVekEntry* entry, IVekOutStream* out) override;
    void BeginRun(const int* indices, unsigned count) override;
    void EndRun() override;

  private:
    int ListEntries();
    int ExtractEntry(int index, SVekEntry* entry, IVekOutStream* out);
    // A plain entry (zip_plain.h), decoded here or ahead on the second thread: 1 or 0 as
    // ExtractEntryData, or -1 when it is left to the general path.
    int ExtractPlain(SVekEntry* entry, IVekOutStream* out);
    bool IsPlain(const SVekEntry* entry) const;
    class CPieceWriter;
    static SZipPlainEntry PlainOf(const SVekEntry* entry);
    // The fields a local header and a central record share.
    struct SZipHeader {
        uint16_t flags = 0;
        int32_t method = 0;
        uint32_t dosTime = 0;  // date in the high 16 bits
        uint32_t crc = 0;
        uint32_t packedSize = 0;
        uint32_t size = 0;
        uint32_t headerOffset = 0;  // central records only
    };

    int ReadCentralDirectory(int64_t delta);
    int ReadSequentially();
    int EndOfWalk(bool seen);
    int FindArchiveStart();
    int FindEndRecord();
    uint32_t ReadSignature();
    int ReadLocalHeader(SVekEntry* entry);
    // The fields of a local header's 26 bytes after its signature.
    static SZipHeader LocalHeaderFields(const uint8_t* record);
    // What a local header tells its entry: DOS time, check byte, and the extra fields (of an
    // entry listed from the central directory, not its sizes and times).
    void ApplyLocalHeader(SVekEntry* entry, const SZipHeader& header, SZipExtra fields,
                          bool hasExtra, bool listedHere);
    int ReadCentralRecord(bool create, int64_t delta);
    int ReadEndRecord(int64_t endPosition);
    int SkipRecord(unsigned length);
    int ReadStreamedEntry(SVekEntry* entry);
    int ExtractWithoutDescriptor(SVekEntry* entry, IVekOutStream* out);
    SVekEntry* CreateEntry(const SZipHeader& header, uint64_t headerOffset, const char* name,
                           const SZipExtra& extra);
    static void MarkFolderByName(SVekEntry* entry);
    // Names again every unflagged entry as (composed) UTF-8 when the archive's unflagged names
    // say it was written so.
    void NameUnflaggedAsUtf8();
    int LocateEntryData(SVekEntry* entry);
    bool CentralRecordAt(uint64_t position);
    // Finds the archive from its end record when no local header was found near the start:
    // sets the archive start and the offset correction.
    bool LocateFromEndRecord(int64_t endPosition, int64_t& delta);
    int RefuseOverlappingEntries();
    void CheckAgainstPrevious(SVekEntry* entry);
    bool MarkOverlapping(SVekEntry* entry);
    // Reports 53 with the missing volume's path when [begin, end) lies in a volume the set lacks.
    bool RefuseForMissingVolume(const SVekEntry* entry, uint64_t begin, uint64_t end);
    uint64_t VolumeStart(int volume);

    uint64_t m_centralPosition = 0;
    int32_t m_archiveStart = 0;
    bool m_startFound = true;  // a local header was found within the start scan
    uint64_t m_centralSize = 0;
    IVekMultiInStream* m_volumes = nullptr;
    std::map<uint64_t, SVekEntry*> m_headerIndex;
    bool m_indexHeaders = false;  // filled on the walk over the local headers only
    // The overlap check while the central directory is listed (CheckAgainstPrevious).
    SVekEntry* m_previousListed = nullptr;
    bool m_listedInOrder = true;
    bool m_overlapsSeen = false;
    bool m_overlapsUnmarked = false;  // no memory to mark one
    // A central record's fields when they are small, as they nearly always are.
    struct SSmallFields {
        char name[1024];
        uint8_t extra[1024];
        uint8_t comment[1024];
    } m_smallFields;
    // Entries named from their unflagged stored name in the system's code page (none when the
    // user chose one), and what all unflagged names of the archive are.
    std::vector<SVekEntry*> m_unflagged;
    bool m_unflaggedAllUtf8 = true;
    bool m_unflaggedNonAscii = false;
    CZipPlainDecoder m_plain;
    CZipPrefetch m_prefetch;
};
