// The rows and the summary of "marlox list". The test environment runs in KST (UTC+9).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/logic/size_format.h"
#include "archive/core/format_detection.h"
#include "cli/listing.h"

namespace {

using Row = std::vector<std::wstring>;

// Every entry's name is stored through code page 65001, so the wide test names pass through
// unchanged.
SVekEntry* MakeEntry(const wchar_t* name, uint64_t size, uint32_t attributes) {
    SVekEntry* entry = new SVekEntry();
    entry->SetName(name, 65001);
    entry->size = size;
    entry->attributes = attributes;
    return entry;
}

TEST(CliListing, EntryColumns) {
    // Attributes show as four flags in this order: folder, read-only, hidden, archive. Read-only
    // with archive gives "-R-A", and folder with hidden gives "D-H-".
    SVekEntry* file = MakeEntry(L"dir\\f.txt", 1234, VEK_ATTR_READONLY | VEK_ATTR_ARCHIVE);
    file->packedSize = 600;
    file->modifyTime = 1600000000;  // 2020-09-13 12:26:40 UTC
    file->crc = 0x1A2B3C4D;
    file->method = 8;
    // In a ZIP listing, encryption code 2 shows as "AES-128"; code 153 is not recognised and falls
    // back to plain "Encrypted".
    file->encryption = 2;
    SVekEntry* folder = MakeEntry(L"dir\\", 0, VEK_ATTR_FOLDER | VEK_ATTR_HIDDEN);
    SVekEntry* odd = MakeEntry(L"x", 5, 0);
    // An unknown method number is printed as the number itself.
    odd->method = 999;
    odd->encryption = 153;
    // The single-stream formats leave the method at 0 for a compressed entry.
    SVekEntry* gz = MakeEntry(L"report.txt", 10, 0);
    SVekEntry* bz = MakeEntry(L"text", VEK_UNKNOWN_SIZE, 0);
    SVekEntryList list;
    for (SVekEntry* entry : {file, folder, odd, gz, bz}) {
        list.Add(entry);
    }

    EXPECT_EQ(cli::DescribeEntry(*file, VEK_FORMAT_ZIP),
              (Row{L"dir\\f.txt", L"1234", L"600", L"2020-09-13 21:26:40", L"1A2B3C4D", L"Deflate",
                   L"AES-128", L"-R-A"}));
    EXPECT_EQ(cli::DescribeEntry(*folder, VEK_FORMAT_ZIP),
              (Row{L"dir\\", L"", L"", L"", L"-", L"", L"-", L"D-H-"}));
    // A folder row leaves size, packed size, time and method empty. The odd entry has no time set,
    // so its time column is empty too.
    EXPECT_EQ(cli::DescribeEntry(*odd, VEK_FORMAT_EGG),
              (Row{L"x", L"5", L"0", L"", L"-", L"999", L"Encrypted", L"----"}));
    // The codec library is not asked for packed sizes and methods.
    EXPECT_EQ(cli::DescribeEntry(*odd, VEK_FORMAT_7Z),
              (Row{L"x", L"5", L"-", L"", L"-", L"-", L"Encrypted", L"----"}));
    // The same method 0 reads as Stored in a ZIP listing but Deflate in a gzip one: the format
    // decides the name.
    EXPECT_EQ(cli::DescribeEntry(*gz, VEK_FORMAT_ZIP)[5], L"Stored");
    EXPECT_EQ(cli::DescribeEntry(*gz, VEK_FORMAT_GZIP)[5], L"Deflate");
    EXPECT_EQ(cli::DescribeEntry(*bz, VEK_FORMAT_BZIP2)[1], L"?");
    EXPECT_EQ(cli::DescribeEntry(*bz, VEK_FORMAT_BZIP2)[5], L"BZip2");

    // Sizes add up where known; the folder and the unknown size count nothing.
    EXPECT_EQ(cli::FormatSummary(list), L"Files: 4  Folders: 1  Total size: 1.2KB\n");
}

TEST(CliListing, SummaryAsTheStatusBarShowsIt) {
    SVekEntryList list;
    list.Add(MakeEntry(L"d\\", 0, VEK_ATTR_FOLDER));
    list.Add(MakeEntry(L"d\\a", 1000000, 0));
    list.Add(MakeEntry(L"d\\b", 400000, 0));
    list.Add(MakeEntry(L"d\\c", 100000, 0));
    // 1000000 + 400000 + 100000 = 1500000 bytes, about 1.43 MiB, shown as 1.4MB.
    EXPECT_EQ(cli::FormatSummary(list), L"Files: 3  Folders: 1  Total size: 1.4MB\n");
}

TEST(CliListing, TimesOfAnyValueAreFormattedSafely) {
    SVekEntry* entry = MakeEntry(L"t", 1, 0);
    SVekEntryList list;
    list.Add(entry);
    // Both extremes and 2^60 seconds lie outside what can be turned into a calendar time, so each
    // shows "?" instead of overflowing.
    for (int64_t time : {INT64_MAX, INT64_MIN, int64_t{1} << 60}) {
        entry->modifyTime = time;
        EXPECT_EQ(cli::DescribeEntry(*entry, VEK_FORMAT_ZIP)[3], L"?") << time;
    }
}

TEST(CliListing, TotalOfHugeSizesSaturates) {
    SVekEntryList list;
    list.Add(MakeEntry(L"a", uint64_t{1} << 62, 0));
    list.Add(MakeEntry(L"b", uint64_t{1} << 62, 0));
    // 2^62 + 2^62 already exceeds INT64_MAX, and adding 2^63 would wrap a 64-bit unsigned sum to
    // 0. The total must instead stop at INT64_MAX.
    list.Add(MakeEntry(L"c", uint64_t{1} << 63, 0));
    EXPECT_EQ(cli::FormatSummary(list),
              L"Files: 3  Folders: 0  Total size: " + FormatSize(INT64_MAX) + L"\n");
}

TEST(CliListing, ColumnsAlignOnTheTerminalsCellWidth) {
    SVekEntryList list;
    SVekEntry* korean = MakeEntry(L"\uD55C\uAE00.txt", 12345, 0);  // eight cells wide
    korean->packedSize = 100;
    list.Add(korean);
    list.Add(MakeEntry(L"a", 0, VEK_ATTR_FOLDER));
    // The name column is 8 cells wide, so "Name" gets 4 spaces of padding plus the two-space
    // separator; "Size" is then right-aligned in the 5-cell width of "12345".
    EXPECT_EQ(cli::FormatListing(list, VEK_FORMAT_ZIP),
              L"Name       Size  Packed  Modified  CRC  Method  Encryption  Attr\n"
              L"\uD55C\uAE00.txt  12345     100            -    Stored  -           ----\n"
              L"a                                  -            -           D---\n");
    // 'a' takes one cell, while the Hangul syllable and the fullwidth letter take two each: 1 + 2
    // + 2 = 5.
    EXPECT_EQ(cli::DisplayWidth(L"a\uD55C\uFF21"), 5u);
}

TEST(CliListing, ArchiveCommentOnLinesOfItsOwn) {
    struct Case {
        const wchar_t* comment;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"", L""},
        {L"Global comment", L"Comment: Global comment\n"},
        // Windows and old Mac line breaks alike; trailing ones dropped.
        {L"one\r\ntwo\rthree\n\r\n", L"Comment: one\ntwo\nthree\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::FormatComment(c.comment), c.shown) << c.comment;
    }
}

}  // namespace
