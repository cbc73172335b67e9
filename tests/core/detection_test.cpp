// Format detection by signature, extension and self-extractor scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/core/format_detection.h"
#include "archive/core/in_file_stream.h"
#include "support/scratch.h"

namespace test {
namespace {

// Builds `size` bytes of the filler 0x11 with `head` written over them from offset `at`. The
// filler is nonzero, so no signature and no run of zeros appears by accident. For example,
// Padded("MZ", 50000) is "MZ" followed by 49998 filler bytes.
std::string Padded(const std::string& head, size_t size, size_t at = 0) {
    std::string bytes(size, '\x11');
    bytes.replace(at, head.size(), head);
    return bytes;
}

// Every signature is probed at offset 0. Each near-miss row changes the last byte of a matching
// head, or uses a head with no type of its own, and expects VEK_FORMAT_UNKNOWN, so a match needs
// every listed byte and not just a prefix. The lh row shows a signature found two bytes in, behind
// arbitrary leading bytes.
TEST(Detection, SignatureTable) {
    struct Case {
        std::string bytes;
        int type;
    };
    const Case cases[] = {
        {"PK\x03\x04", VEK_FORMAT_ZIP},
        {"PK\x05\x06", VEK_FORMAT_ZIP},
        {"PK\x07\x08", VEK_FORMAT_ZIP},
        {"PK00PK\x03\x04", VEK_FORMAT_ZIP},
        {"ALZ\x01", VEK_FORMAT_ALZ},
        {"Rar!\x1A\x07", VEK_FORMAT_RAR},
        {"7z\xBC\xAF\x27\x1C", VEK_FORMAT_7Z},
        {"HV30", VEK_FORMAT_BOND},
        {"xx-lh5-", VEK_FORMAT_LZH},
        {"xx-lh5x", VEK_FORMAT_UNKNOWN},
        {"MSCF", VEK_FORMAT_CAB},
        {"\x1F\x8B\x08", VEK_FORMAT_GZIP},
        {"\x1F\x8B\x07", VEK_FORMAT_UNKNOWN},
        {"BZh", VEK_FORMAT_BZIP2},
        {"BH\x05\x07", VEK_FORMAT_BH},
        {"EGGA", VEK_FORMAT_EGG},
        {"\xEF\xBE\xAD\xDENullsoftInst", VEK_FORMAT_NSIS},
        {"\xEF\xBE\xAD\xDENullsoftInsx", VEK_FORMAT_UNKNOWN},
        {"PK\x01\x02", VEK_FORMAT_UNKNOWN},
    };
    for (const Case& c : cases) {
        // MatchSignature is given a pointer and no length, so each probe is padded to 16 bytes.
        // The longest head in the table is a 4-byte prefix plus 12 letters, which is exactly 16.
        std::string probe = Padded(c.bytes, 16);
        EXPECT_EQ(MatchSignature(reinterpret_cast<const uint8_t*>(probe.data())), c.type)
            << c.bytes;
    }
}

// Writes the bytes to a scratch file and opens it through the real file stream. It then passes the
// text from the last dot on, dot included, or null when there is no dot. For example,
// "archive.7z.001" passes ".001", "plain.TAR" passes ".TAR" and "tiny" passes null.
int DetectFile(const ScratchFolder& folder, const std::wstring& name, const std::string& bytes) {
    WriteFileBytes(folder.Native(name), bytes);
    CVekRef<IVekInStream> stream(new CVekInFileStream());
    EXPECT_EQ(stream->Open(folder.Wide(name).c_str()), 1);
    std::wstring path = folder.Wide(name);
    size_t dot = path.rfind(L'.');
    return DetectFormat(stream.Get(), dot == std::wstring::npos ? nullptr : path.c_str() + dot);
}

// A signature at offset 0 decides over the extension: renamed.dat is ZIP and program.zip is not. A
// ".001" extension still gives SPLIT over a 7z head. An uppercase ".TAR" on filler gives TAR. A
// self-extractor's ZIP at 300000 is found, but one at 700000 is not. In a plain file, a head at
// offset 100 counts in a 2000-byte file but not in a 500-byte one, and a head at 1100 is not
// found.
TEST(Detection, ExtensionsPositionsAndSelfExtractors) {
    ScratchFolder folder;
    // The literal is split so that the hex escape ends after "01". Written as one literal, the
    // following hex digits C and D would be read into the escape. The marker sits at 0x8000
    // (32768) in a 0x9000 (36864) byte file.
    std::string iso = Padded(
        "\x01"
        "CD001",
        0x9000, 0x8000);
    std::string isoWithout = Padded(
        "\x01"
        "CD00X",
        0x9000, 0x8000);
    // Both self-extractors start with "MZ" written over the first two filler bytes. They differ
    // only in where the embedded head sits, which brackets how far into a program the scan
    // reaches.
    std::string zipAt300k = Padded("PK\x03\x04", 400000, 300000);
    zipAt300k.replace(0, 2, "MZ");
    std::string zipAt700k = Padded("PK\x03\x04", 720000, 700000);
    zipAt700k.replace(0, 2, "MZ");
    // A program head with nothing embedded in its 50000 bytes.
    std::string program = Padded("MZ", 50000);
    struct Case {
        const wchar_t* name;
        std::string bytes;
        int type;
    };
    const Case cases[] = {
        {L"renamed.dat", Padded("PK\x03\x04", 100), VEK_FORMAT_ZIP},
        {L"archive.7z.001", Padded("7z\xBC\xAF\x27\x1C", 100), VEK_FORMAT_SPLIT},
        {L"archive.7z", Padded("7z\xBC\xAF\x27\x1C", 100), VEK_FORMAT_7Z},
        {L"plain.TAR", Padded("", 2000), VEK_FORMAT_TAR},
        {L"other.001", Padded("", 2000), VEK_FORMAT_SPLIT},
        {L"disc.iso", iso, VEK_FORMAT_ISO},
        {L"disc2.iso", isoWithout, VEK_FORMAT_UNKNOWN},
        {L"setup.exe", zipAt300k, VEK_FORMAT_ZIP},
        {L"late.exe", zipAt700k, VEK_FORMAT_UNKNOWN},
        {L"program.zip", program, VEK_FORMAT_UNKNOWN},  // MZ decides, whatever the extension
        {L"small.bin", Padded("PK\x03\x04", 500, 100), VEK_FORMAT_UNKNOWN},
        {L"inside.bin", Padded("PK\x03\x04", 2000, 100), VEK_FORMAT_ZIP},
        {L"deep.bin", Padded("PK\x03\x04", 2000, 1100), VEK_FORMAT_UNKNOWN},
        {L"tiny", "PK", VEK_FORMAT_UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectFile(folder, c.name, c.bytes), c.type) << c.name;
    }
}

// Uses the same setup as DetectFile but passes no extension, so only the content decides, and it
// returns the whole ordered candidate list.
std::vector<int> Candidates(const ScratchFolder& folder, const std::wstring& name,
                            const std::string& bytes) {
    WriteFileBytes(folder.Native(name), bytes);
    CVekRef<IVekInStream> stream(new CVekInFileStream());
    EXPECT_EQ(stream->Open(folder.Wide(name).c_str()), 1);
    return DetectFormatCandidates(stream.Get(), nullptr);
}

// A program stub's signatures are all candidates, in order of position and each type once; a
// signature at the very start decides alone; a ZIP end record at the end of data that is no
// program finds the ZIP the first KiB does not show.
TEST(Detection, CandidatesInOrder) {
    ScratchFolder folder;
    // Holds two gzip heads at 87557 and 150000 and a 7z head at 213504. The expected {GZIP, 7Z}
    // lists gzip once, at its first position.
    std::string stub = Padded("MZ", 300000);
    stub.replace(87557, 3, "\x1F\x8B\x08");
    stub.replace(150000, 3, "\x1F\x8B\x08");
    stub.replace(213504, 6, "7z\xBC\xAF\x27\x1C");
    // The split literal keeps "E" and "F", which are hex digits, out of the escape. A RAR head at
    // 250000 in this file is found, so this head is scanned like the "MZ" stub.
    std::string elf = Padded(
        "\x7F"
        "ELF",
        300000);
    elf.replace(250000, 7, "Rar!\x1A\x07\x01");
    // Because gzip sits at offset 0, the 7z head at 3000 is not listed.
    std::string gzipFirst = Padded("\x1F\x8B\x08", 5000);
    gzipFirst.replace(3000, 6, "7z\xBC\xAF\x27\x1C");
    // An empty ZIP's end record (no entries, no comment) behind zeros.
    const std::string endRecord = std::string("PK\x05\x06") + std::string(18, '\0');
    // 1 MiB of zeros, so the 22-byte end record (4 signature bytes and 18 zeros) lies well beyond
    // the first KiB.
    std::string zeros(1 << 20, '\0');
    std::string endWithComment = zeros + endRecord;
    // The last two bytes of the record hold the comment length. A value of 5 claims five more
    // bytes than the file has, and the expectation is no candidate at all.
    endWithComment[endWithComment.size() - 2] = 5;  // a comment that is not there
    struct Case {
        const wchar_t* name;
        std::string bytes;
        std::vector<int> types;
    };
    const Case cases[] = {
        {L"stub.exe", stub, {VEK_FORMAT_GZIP, VEK_FORMAT_7Z}},
        {L"stub.elf", elf, {VEK_FORMAT_RAR}},
        {L"gzip.gz", gzipFirst, {VEK_FORMAT_GZIP}},
        {L"zeros.zip", zeros + endRecord, {VEK_FORMAT_ZIP}},
        {L"comment.zip", endWithComment, {}},
        {L"small.zip", std::string(500, '\0') + endRecord, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Candidates(folder, c.name, c.bytes), c.types) << c.name;
    }
}

}  // namespace
}  // namespace test
