// ZIP archives made by Info-ZIP zip, 7-Zip and Python's zipfile at build time, opened through
// the archive holder and extracted; damaged and hostile variants made from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/core/archive.h"
#include "archive/core/crc32.h"
#include "archive/core/decode_threads.h"
#include "archive/core/errors.h"
#include "archive/core/format_detection.h"
#include "archive/core/text_conversion.h"
#include "archive/core/time_conversion.h"
#include "failing_allocation.h"
#include "support/scratch.h"
#include "support/test_extractor.h"

namespace test {
namespace {

constexpr int64_t kSourceTime = 1700000000;

struct Result {
    int opened = 0;
    int extracted = -1;
    std::vector<int> completions;
    std::vector<int> errors;
};

// Opens an archive under fixtures/zip and extracts everything (or the selection) into target.
Result Extract(const std::wstring& name, const ScratchFolder& target, int codePage = 0,
               const char* password = "secret", std::vector<int> selection = {}) {
    Result result;
    CVekArchive archive;
    archive.SetCodePage(codePage);
    result.opened = archive.Open(Fixture(L"zip\\" + name).c_str(), password);
    if (!result.opened) {
        return result;
    }
    archive.Selection() = selection;
    CVekRef<IVekProgress> sink(new RecordingSink());
    archive.GetExtractor()->SetProgressSink(sink.Get());
    result.extracted = archive.ExtractSelection(target.Wide().c_str());
    auto* recording = static_cast<RecordingSink*>(sink.Get());
    result.completions = recording->Completions();
    result.errors = recording->Errors();
    archive.GetExtractor()->SetProgressSink(nullptr);
    return result;
}

std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

TEST(Zip, RealArchivesExtractExactly) {
    std::ifstream list(FixtureNative(L"zip\\cases.txt"));
    ASSERT_TRUE(list.good());
    std::string line;
    int cases = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name, expected;
        int codePage = 0;
        fields >> name >> expected >> codePage;
        SCOPED_TRACE(name);
        ScratchFolder target;
        Result result = Extract(Widen(name), target, codePage);
        ASSERT_EQ(result.opened, 1);
        EXPECT_EQ(result.extracted, 1);
        EXPECT_TRUE(result.errors.empty());
        for (int code : result.completions) {
            EXPECT_EQ(code, 0);
        }
        fs::path source = FixtureNative(L"zip\\" + Widen(expected));
        EXPECT_EQ(CompareTrees(source, target.Path()), "");
        if (expected == "src") {
            // DOS times have two-second steps.
            int64_t time = ModifyTime(target.Native(L"docs\\big.txt"));
            EXPECT_LE(std::llabs(time - kSourceTime), 2);
        }
        ++cases;
    }
    EXPECT_GE(cases, 20);
}

TEST(Zip, ListingFacts) {
    CVekArchive archive;
    ASSERT_EQ(archive.Open(Fixture(L"zip\\py-many.zip").c_str(), nullptr), 1);
    EXPECT_EQ(archive.GetType(), VEK_FORMAT_ZIP);
    SVekEntryList* list = archive.GetExtractor()->GetEntryList();
    EXPECT_EQ(list->count, 70000);
    EXPECT_EQ(list->fileCount, 70000);
    EXPECT_EQ(std::wstring(list->At(69999)->name), L"d99\\f69999.txt");

    ASSERT_EQ(archive.Open(Fixture(L"zip\\7z-aes256.zip").c_str(), nullptr), 1);
    EXPECT_EQ(archive.IsEncrypted(), 1);
    list = archive.GetExtractor()->GetEntryList();
    bool sawFolder = false;
    for (int i = 0; i < list->count; ++i) {
        const SVekEntry* entry = list->At(i);
        if (entry->IsFolder()) {
            sawFolder = true;
            continue;
        }
        EXPECT_EQ(entry->encryption, 4u) << i;
        // The AES field's actual method replaces the header's 99.
        EXPECT_TRUE(entry->method == 8 || entry->method == 0) << entry->method;
    }
    EXPECT_TRUE(sawFolder);
    EXPECT_EQ(archive.IsDamaged(), 0);

    ASSERT_EQ(archive.Open(Fixture(L"zip\\infozip-split.zip").c_str(), nullptr), 1);
    EXPECT_GE(archive.GetFileSize(), 150000u);  // all volumes
}

TEST(Zip, TrailingByte5CIsACharacterNotAFolder) {
    struct File {
        std::wstring path;
        std::string utf8;  // the last name in UTF-8: the file holds it twenty times
    };
    struct Case {
        const wchar_t* archive;
        int codePage;
        std::vector<File> files;
    };
    const std::string hyo = "\xe8\xa1\xa8", so = "\xe3\x82\xbd";
    const Case cases[] = {
        {L"cp932-5c.zip", 932, {{L"\u8868", hyo}, {L"\u30bd", so}, {L"dir\\\u8868", "dir/" + hyo}}},
        {L"cp950-5c.zip", 950, {{L"\u529f", "\xe5\x8a\x9f"}, {L"\u8a31", "\xe8\xa8\xb1"}}},
        {L"cp936-5c.zip", 936, {{L"\u4e57", "\xe4\xb9\x97"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        ScratchFolder target;
        Result result = Extract(c.archive, target, c.codePage);
        ASSERT_EQ(result.opened, 1);
        EXPECT_EQ(result.extracted, 1);
        for (const File& file : c.files) {
            std::string expected;
            for (int i = 0; i < 20; ++i) {
                expected += file.utf8;
            }
            EXPECT_EQ(ReadFileBytes(target.Native(file.path)), expected);
        }
    }
    // A name that really ends in a backslash stays a folder.
    ScratchFolder target;
    Extract(L"cp932-5c.zip", target, 932);
    EXPECT_TRUE(fs::is_directory(target.Native(L"dir")));
}

// Names of the wide strings given, as the library spells them ('\\' between components), in
// the code page given; what a reader that ignores every hint would show.
std::wstring Converted(const std::string& bytes, int codePage) {
    std::unique_ptr<wchar_t[]> wide(ToWideString(bytes.c_str(), codePage));
    std::wstring name = wide ? wide.get() : L"(not convertible)";
    std::replace(name.begin(), name.end(), L'/', L'\\');
    return name;
}

TEST(Zip, NamesAsTheirWriterMeantThem) {
    const std::wstring korean = L"\ud55c\uae00\\\uac00\ub098\ub2e4.txt";  // 한글\가나다.txt
    const std::set<std::wstring> all = {korean, L"caf\u00e9.txt", L"plain.txt"};
    const std::string korean949 = "\xc7\xd1\xb1\xdb/\xb0\xa1\xb3\xaa\xb4\xd9.txt";
    const std::string koreanUtf8 =
        "\xed\x95\x9c\xea\xb8\x80/\xea\xb0\x80\xeb\x82\x98\xeb\x8b\xa4.txt";
    struct Case {
        const char* what;
        const wchar_t* archive;
        int codePage;
        std::set<std::wstring> names;  // of the files
    };
    const Case cases[] = {
        {"Info-ZIP, UTF-8 without the flag", L"names\\infozip.zip", 0, all},
        {"7-Zip, with the flag", L"names\\7zz.zip", 0, all},
        {"Python, UTF-8 without the flag", L"names\\py-utf8.zip", 0, all},
        {"decomposed, as macOS writes", L"names\\py-nfd.zip", 0, all},
        {"code page 949 and the Unicode path field",
         L"names\\py-unicode-path.zip",
         0,
         {korean, L"plain.txt"}},
        // A field whose CRC is not the stored name's is stale: the stored name stands, read in
        // the system's code page as any name in a legacy code page is (949 under Wine).
        {"a stale Unicode path field",
         L"names\\py-unicode-path-badcrc.zip",
         0,
         {Converted(korean949, 0), L"plain.txt"}},
        {"a stale Unicode path field, 949 chosen",
         L"names\\py-unicode-path-badcrc.zip",
         949,
         {korean, L"plain.txt"}},
        {"code page 949 names stay so",
         L"cp949.zip",
         0,
         {Converted("\xc7\xd1\xb1\xdb/\xc7\xd1\xb1\xdb.txt", 0)}},
        // The user's code page wins over every hint.
        {"1252 chosen over the Unicode path field",
         L"names\\py-unicode-path.zip",
         1252,
         {Converted(korean949, 1252), L"plain.txt"}},
        {"949 chosen over UTF-8 names",
         L"names\\py-utf8.zip",
         949,
         {Converted(koreanUtf8, 949), Converted("caf\xc3\xa9.txt", 949), L"plain.txt"}},
    };
#ifdef _WIN32
    // The tests' Wine prefix has the Korean ANSI code page: there the legacy names above are
    // the Korean ones.
    EXPECT_EQ(Converted(korean949, 0), korean);
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVekArchive archive;
        archive.SetCodePage(c.codePage);
        ASSERT_EQ(archive.Open(Fixture(L"zip\\" + std::wstring(c.archive)).c_str(), nullptr), 1);
        EXPECT_EQ(archive.IsDamaged(), 0);
        std::set<std::wstring> listed;
        const SVekEntryList* list = archive.GetExtractor()->GetEntryList();
        for (int i = 0; i < list->count; ++i) {
            if (!list->At(i)->IsFolder()) {
                listed.insert(list->At(i)->name);
            }
        }
        EXPECT_EQ(listed, c.names);

        ScratchFolder target;
        ASSERT_EQ(archive.ExtractSelection(target.Wide().c_str()), 1);
        size_t files = 0;
        for (const std::string& name : ListTree(target.Path())) {
            files += name.back() != '/';
        }
        EXPECT_EQ(files, c.names.size());
        for (std::wstring name : c.names) {
            // A character the code page lacks reads as '?', which no file name may hold.
            std::replace(name.begin(), name.end(), L'?', L'_');
            EXPECT_TRUE(fs::is_regular_file(target.Native(name))) << ::testing::PrintToString(name);
        }
    }
}

TEST(Zip, ExactTimesFromTheExtraFields) {
    // The writers ran five hours behind UTC; the DOS times they stored are off by fourteen hours
    // here, and hold no odd second anyway.
    constexpr int64_t kExact = 1700000001;
    const uint32_t dos = (40u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 3;
    struct Case {
        const wchar_t* archive;
        std::map<std::wstring, int64_t> times;
    };
    const Case cases[] = {
        // Info-ZIP's extended timestamps, 7-Zip's NTFS times.
        {L"infozip.zip", {{L"plain.txt", kExact}, {L"caf\u00e9.txt", kExact}}},
        {L"7zz.zip", {{L"plain.txt", kExact}, {L"caf\u00e9.txt", kExact}}},
        // NTFS wins over the timestamp field; without a usable one, the DOS time stands.
        {L"py-times.zip",
         {{L"ut.txt", kExact + 2},
          {L"ntfs.txt", kExact + 4},
          {L"both.txt", kExact + 6},
          {L"zero.txt", DosTimeToUnixTime(dos)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.archive).u8string());
        CVekArchive archive;
        ASSERT_EQ(archive.Open(Fixture(L"zip\\names\\" + std::wstring(c.archive)).c_str(), nullptr),
                  1);
        const SVekEntryList* list = archive.GetExtractor()->GetEntryList();
        std::map<std::wstring, int64_t> listed;
        for (int i = 0; i < list->count; ++i) {
            if (c.times.count(list->At(i)->name) != 0) {
                listed[list->At(i)->name] = list->At(i)->modifyTime;
            }
        }
        EXPECT_EQ(listed, c.times);
        ScratchFolder target;
        ASSERT_EQ(archive.ExtractSelection(target.Wide().c_str()), 1);
        for (const auto& [name, time] : c.times) {
            EXPECT_EQ(ModifyTime(target.Native(name)), time) << ::testing::PrintToString(name);
        }
    }
}

TEST(Zip, ManyEntriesExtractBySelection) {
    ScratchFolder target;
    Result result = Extract(L"py-many.zip", target, 0, nullptr, {0, 12345, 69999});
    EXPECT_EQ(result.extracted, 1);
    EXPECT_EQ(ReadFileBytes(target.Native(L"d45\\f12345.txt")), "12345");
    EXPECT_EQ(ListTree(target.Path()).size(), 6u);
}

TEST(Zip, PasswordsAndAuthentication) {
    struct Case {
        const wchar_t* archive;
        const char* password;
        int code;  // expected on every encrypted file entry with data
        // Traditional encryption checks one byte: a wrong password passes it once in 256 tries
        // (the tools draw a new header each time the fixtures are made), and the entry then
        // fails in its data or its CRC instead.
        bool oneByteCheck;
    };
    std::string longPassword(129, 'p');
    const Case cases[] = {
        {L"infozip-crypt.zip", "wrong", VEKERR_WRONG_PASSWORD, true},
        {L"infozip-crypt.zip", nullptr, VEKERR_NO_PASSWORD, false},
        {L"7z-aes128.zip", "wrong", VEKERR_WRONG_PASSWORD, false},
        {L"7z-aes256.zip", nullptr, VEKERR_NO_PASSWORD, false},
        {L"7z-aes256.zip", longPassword.c_str(), VEKERR_WRONG_PASSWORD, false},
        {L"7z-deflate64-crypt.zip", "wrong", VEKERR_WRONG_PASSWORD, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        ScratchFolder target;
        Result result = Extract(c.archive, target, 65001, c.password);
        ASSERT_EQ(result.opened, 1);
        EXPECT_EQ(result.extracted, 0);
        int failures = 0;
        bool allRefused = true;
        for (int code : result.completions) {
            if (code == 0) {
                continue;
            }
            ++failures;
            allRefused = allRefused && code == c.code;
            if (c.oneByteCheck && code != c.code) {
                EXPECT_TRUE(code == VEKERR_READ_DATA || code == VEKERR_INFLATE ||
                            code == VEKERR_CRC || code == VEKERR_WRITE)
                    << code;
            } else {
                EXPECT_EQ(code, c.code);
            }
        }
        // Every file: the empty one's encryption header is checked too, though a one-byte
        // check lets a wrong password through once in 256, with no CRC to catch it.
        EXPECT_EQ(failures, c.oneByteCheck ? std::max(failures, 4) : 5);
        // A refused password leaves nothing behind.
        if (allRefused) {
            EXPECT_FALSE(fs::exists(target.Native(L"docs\\big.txt")));
        }
    }
    // Info-ZIP's traditional encryption of standard input checks the time, not the CRC.
    ScratchFolder piped;
    Result result = Extract(L"infozip-stdin.zip", piped, 0, "secret");
    EXPECT_EQ(result.extracted, 1);
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        expected += "piped data\n";
    }
    EXPECT_EQ(ReadFileBytes(piped.Native(L"-")), expected);
}

TEST(Zip, AlteredAesDataOrCodeFailsAfterTheData) {
    for (const wchar_t* name : {L"aes-badcode.zip", L"aes-baddata.zip"}) {
        SCOPED_TRACE(name);
        ScratchFolder target;
        Result result = Extract(name, target);
        ASSERT_EQ(result.opened, 1);
        EXPECT_EQ(result.extracted, 0);
        int failed = 0;
        for (int code : result.completions) {
            if (code != 0) {
                ++failed;
                EXPECT_TRUE(code == VEKERR_READ_DATA || code == VEKERR_INFLATE) << code;
            }
        }
        EXPECT_EQ(failed, 1);
    }
}

TEST(Zip, DamagedDirectories) {
    // The central directory cannot be found where the end record says: the local headers are
    // walked instead, and everything extracts.
    for (const wchar_t* name : {L"cd-past-end.zip", L"huge-comment.zip"}) {
        SCOPED_TRACE(name);
        ScratchFolder target;
        Result result = Extract(name, target, 65001);
        ASSERT_EQ(result.opened, 1);
        EXPECT_EQ(result.extracted, 1);
        EXPECT_EQ(CompareTrees(FixtureNative(L"zip\\src"), target.Path()), "");
    }
    // A central directory damaged after its first record: what was read is shown, damaged.
    CVekArchive archive;
    ASSERT_EQ(archive.Open(Fixture(L"zip\\cd-damaged.zip").c_str(), nullptr), 1);
    EXPECT_EQ(archive.IsDamaged(), 1);
    EXPECT_EQ(archive.GetExtractor()->GetEntryList()->count, 1);
}

TEST(Zip, StreamedArchivesCutBeforeTheirDirectory) {
    // Everything is there up to the last data descriptor: all of it extracts, and the archive
    // is reported damaged, with its reason.
    for (const wchar_t* name : {L"pipe-cut.zip", L"py-stream-cut.zip", L"py-stream64-cut.zip",
                                L"py-stream-bare-cut.zip", L"py-stream-padded-cut.zip"}) {
        SCOPED_TRACE(name);
        CVekArchive archive;
        ASSERT_EQ(archive.Open(Fixture(std::wstring(L"zip\\") + name).c_str(), nullptr), 1);
        EXPECT_EQ(archive.IsDamaged(), 1);
        EXPECT_EQ(archive.GetLastErrorCode(), VEKERR_DAMAGED);
        ScratchFolder target;
        Result result = Extract(name, target, 65001);
        EXPECT_EQ(result.extracted, 1);
        EXPECT_TRUE(result.errors.empty());
        EXPECT_EQ(CompareTrees(FixtureNative(L"zip\\src"), target.Path()), "");
    }

    // Cut inside an entry's data: its sizes are unknown, not zero, and it never passes for
    // extracted; the entries before it do.
    CVekArchive archive;
    ASSERT_EQ(archive.Open(Fixture(L"zip\\pipe-cut-in-data.zip").c_str(), nullptr), 1);
    EXPECT_EQ(archive.GetLastErrorCode(), VEKERR_DAMAGED);
    SVekEntryList* list = archive.GetExtractor()->GetEntryList();
    const SVekEntry* last = list->At(list->count - 1);
    EXPECT_EQ(std::wstring(last->name), L"docs\\random.bin");
    EXPECT_EQ(last->size, VEK_UNKNOWN_SIZE);
    ScratchFolder target;
    Result result = Extract(L"pipe-cut-in-data.zip", target, 65001);
    EXPECT_EQ(result.extracted, 0);
    ASSERT_EQ(result.completions.size(), 5u);
    EXPECT_NE(result.completions.back(), 0);
    for (const wchar_t* file : {L"readme.txt", L"docs\\big.txt"}) {
        EXPECT_EQ(ReadFileBytes(target.Native(file)),
                  ReadFileBytes(FixtureNative(std::wstring(L"zip\\src\\") + file)));
    }
}

TEST(Zip, HostileArchives) {
    // Names that would leave the target are refused; the rest is extracted.
    ScratchFolder root;
    fs::create_directories(root.Path() / "target");
    CVekArchive archive;
    ASSERT_EQ(archive.Open(Fixture(L"zip\\hostile.zip").c_str(), nullptr), 1);
    CVekRef<IVekProgress> sink(new RecordingSink());
    archive.GetExtractor()->SetProgressSink(sink.Get());
    EXPECT_EQ(archive.ExtractSelection(root.Wide(L"target").c_str()), 0);
    EXPECT_EQ(static_cast<RecordingSink*>(sink.Get())->Errors(),
              (std::vector<int>(4, VEKERR_UNSAFE_FOLDER)));
    archive.GetExtractor()->SetProgressSink(nullptr);
    EXPECT_EQ(ListTree(root.Path()), (std::set<std::string>{"target/", "target/ok.txt"}));

    // An entry claiming more stored data than the file holds runs over the next entry's local
    // header: it is refused alone, cleanly.
    ScratchFolder beyond;
    Result result = Extract(L"size-beyond.zip", beyond, 65001);
    ASSERT_EQ(result.opened, 1);
    EXPECT_EQ(result.extracted, 0);
    std::vector<int> failed;
    for (int code : result.completions) {
        if (code != 0) {
            failed.push_back(code);
        }
    }
    EXPECT_EQ(failed, std::vector<int>{VEKERR_DAMAGED});
    EXPECT_EQ(ReadFileBytes(beyond.Native(L"docs\\big.txt")),
              ReadFileBytes(FixtureNative(L"zip\\src\\docs\\big.txt")));
}

TEST(Zip, OverlappingEntriesAreRefused) {
    // Two directory records for one local header (both refused), and the bomb whose entries'
    // data run over the headers after them (all but the last refused). The rest extracts.
    struct Case {
        const wchar_t* archive;
        std::vector<std::wstring> refused;
    };
    const Case cases[] = {
        {L"overlap.zip", {L"readme.txt", L"readme.txt"}},
        {L"overlap-bomb.zip", {L"bomb0.txt", L"bomb1.txt", L"bomb2.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        CVekArchive archive;
        ASSERT_EQ(archive.Open(Fixture(std::wstring(L"zip\\") + c.archive).c_str(), nullptr), 1);
        EXPECT_EQ(archive.IsDamaged(), 1);
        EXPECT_EQ(archive.GetLastErrorCode(), VEKERR_DAMAGED);
        CVekRef<IVekProgress> sink(new RecordingSink());
        archive.GetExtractor()->SetProgressSink(sink.Get());
        ScratchFolder target;
        EXPECT_EQ(archive.ExtractSelection(target.Wide().c_str()), 0);
        std::vector<std::wstring> refused;
        for (const SinkCall& call : static_cast<RecordingSink*>(sink.Get())->calls) {
            if (call.kind == "error") {
                EXPECT_EQ(call.code, VEKERR_DAMAGED);
                refused.push_back(call.name);
            }
        }
        archive.GetExtractor()->SetProgressSink(nullptr);
        EXPECT_EQ(refused, c.refused);
        for (const std::wstring& name : c.refused) {
            EXPECT_FALSE(fs::exists(target.Native(name)));
        }
    }
    ScratchFolder overlap;
    Extract(L"overlap.zip", overlap, 65001);
    EXPECT_EQ(ReadFileBytes(overlap.Native(L"docs\\big.txt")),
              ReadFileBytes(FixtureNative(L"zip\\src\\docs\\big.txt")));
    ScratchFolder bomb;
    Extract(L"overlap-bomb.zip", bomb);
    std::string kernel;
    for (int i = 0; i < 500; ++i) {
        kernel += "overlap ";
    }
    EXPECT_EQ(ReadFileBytes(bomb.Native(L"bomb3.txt")), kernel);
}

TEST(Zip, RunningOutOfMemoryIsAnErrorCode) {
    // The directory comment of the second entry cannot be held: the first entry stays listed.
    CVekArchive archive;
    {
        FailingAllocation failing(40009);
        ASSERT_EQ(archive.Open(Fixture(L"zip\\odd-sizes.zip").c_str(), nullptr), 1);
        EXPECT_GT(FailingAllocation::Refused(), 0u);
    }
    EXPECT_EQ(archive.IsDamaged(), 1);
    EXPECT_EQ(archive.GetLastErrorCode(), VEKERR_READ_CENTRAL);
    EXPECT_EQ(std::wstring(archive.GetExtractor()->GetEntryList()->At(0)->name), L"first.txt");

    // The third entry's local extra field cannot be held when it is extracted.
    ASSERT_EQ(archive.Open(Fixture(L"zip\\odd-sizes.zip").c_str(), nullptr), 1);
    EXPECT_EQ(archive.IsDamaged(), 0);
    CVekRef<IVekProgress> sink(new RecordingSink());
    archive.GetExtractor()->SetProgressSink(sink.Get());
    ScratchFolder target;
    {
        FailingAllocation failing(30011);
        EXPECT_EQ(archive.ExtractSelection(target.Wide().c_str()), 0);
        EXPECT_GT(FailingAllocation::Refused(), 0u);
    }
    EXPECT_EQ(static_cast<RecordingSink*>(sink.Get())->Completions(),
              (std::vector<int>{0, 0, VEKERR_NO_MEMORY_EXTRA}));
    archive.GetExtractor()->SetProgressSink(nullptr);
    EXPECT_EQ(ReadFileBytes(target.Native(L"second.txt")), "second");
}

// Also keeps the detail texts of OnError.
class DetailSink : public RecordingSink {
  public:
    int32_t OnError(int code, const wchar_t* name, const wchar_t* detail) override {
        details.push_back(detail != nullptr ? detail : L"");
        return RecordingSink::OnError(code, name, detail);
    }
    std::vector<std::wstring> details;
};

TEST(Zip, SplitSetWithAVolumeMissing) {
    // Info-ZIP's split set without its second part: still listed from the directory in the
    // last part; the entries with bytes in the missing part fail with 53 and name it, the
    // others extract exactly.
    ScratchFolder set;
    for (const wchar_t* part : {L"infozip-split.z01", L"infozip-split.zip"}) {
        fs::copy_file(FixtureNative(std::wstring(L"zip\\") + part), set.Native(part));
    }
    CVekArchive archive;
    ASSERT_EQ(archive.Open(set.Wide(L"infozip-split.zip").c_str(), nullptr), 1);
    CVekRef<IVekProgress> sink(new DetailSink());
    auto* details = static_cast<DetailSink*>(sink.Get());
    archive.GetExtractor()->SetProgressSink(sink.Get());
    // The entry that needs the missing part is already on disk: it stays as it was.
    const std::string precious = "the user's own copy";
    ScratchFolder target;
    fs::create_directories(target.Native(L"docs"));
    WriteFileBytes(target.Native(L"docs\\random.bin"), precious);
    EXPECT_EQ(archive.ExtractSelection(target.Wide().c_str()), 0);
    archive.GetExtractor()->SetProgressSink(nullptr);
    EXPECT_EQ(ReadFileBytes(target.Native(L"docs\\random.bin")), precious);
    std::vector<int> errors = details->Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors, std::vector<int>(errors.size(), VEKERR_DAMAGED_OR_VOLUME_MISSING));
    for (const std::wstring& detail : details->details) {
        EXPECT_EQ(detail, set.Wide(L"infozip-split.z02"));
    }
    bool randomRefused = false;
    for (const SinkCall& call : details->calls) {
        randomRefused = randomRefused || (call.kind == "error" && call.name == L"docs\\random.bin");
    }
    EXPECT_TRUE(randomRefused);
    int extracted = 0;
    for (const SinkCall& call : details->calls) {
        if (call.kind == "complete" && call.code == 0) {
            ++extracted;
            fs::path source = FixtureNative(L"zip\\src\\" + call.name);
            EXPECT_EQ(ReadFileBytes(target.Native(call.name)), ReadFileBytes(source));
        }
    }
    EXPECT_GT(extracted, 0);
}

TEST(Zip, HandMadeRecords) {
    ScratchFolder folder;
    // Only an end record: an empty archive.
    std::string empty("PK\x05\x06", 4);
    empty += std::string(18, '\0');
    WriteFileBytes(folder.Native(L"empty.zip"), empty);
    CVekArchive archive;
    ASSERT_EQ(archive.Open(folder.Wide(L"empty.zip").c_str(), nullptr), 1);
    EXPECT_EQ(archive.GetExtractor()->GetEntryList()->count, 0);

    // A local header whose ZIP64 field claims a packed size that would wrap the position
    // backwards: the walk over the local headers must still end.
    std::string local("PK\x03\x04\x2d\x00\x00\x00\x00\x00\x00\x00\x00\x00", 14);
    local += std::string(4, '\0');                                // CRC
    local += std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8);  // sizes in ZIP64
    local += std::string("\x01\x00\x14\x00", 4);                  // name 1, extra 20
    local += "a";
    local += std::string("\x01\x00\x10\x00", 4);
    local += std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8);  // size 0
    local += std::string("\xcd\xff\xff\xff\xff\xff\xff\xff", 8);  // back to the header
    WriteFileBytes(folder.Native(L"wrap.zip"), "MZ" + std::string(100, '\0') + local);
    EXPECT_EQ(archive.Open(folder.Wide(L"wrap.zip").c_str(), nullptr), 1);

    // A program with no archive in its first 204,800 bytes is not a ZIP.
    std::string program = "MZ" + std::string(250000, '\x90') + "PK\x03\x04" + std::string(100, 'x');
    WriteFileBytes(folder.Native(L"late.zip"), program);
    EXPECT_EQ(archive.Open(folder.Wide(L"late.zip").c_str(), nullptr), 0);
    EXPECT_EQ(archive.GetExtractor(), nullptr);
}

// What a host sees of one extraction: every call with its thread, and the files left behind.
struct SHostView {
    int result = -1;
    std::vector<std::string> calls;  // kind, code, compressed total, name
    bool oneThread = true;
    std::map<std::string, std::string> files;
};

class ThreadRecordingSink : public RecordingSink {
  public:
    int32_t OnStartEntry(const SVekEntry* entry, int* skip, int* cancel) override {
        Note();
        return RecordingSink::OnStartEntry(entry, skip, cancel);
    }
    int32_t OnProgress(int64_t compressedDone, int64_t decodedDone, int* skip,
                       int* cancel) override {
        Note();
        compressed.push_back(compressedDone);
        return RecordingSink::OnProgress(compressedDone, decodedDone, skip, cancel);
    }
    int32_t OnCompleteEntry(int errorCode) override {
        Note();
        return RecordingSink::OnCompleteEntry(errorCode);
    }
    int32_t OnError(int code, const wchar_t* name, const wchar_t* detail) override {
        Note();
        return RecordingSink::OnError(code, name, detail);
    }
    std::vector<int64_t> compressed;
    bool oneThread = true;

  private:
    void Note() { oneThread = oneThread && std::this_thread::get_id() == m_caller; }
    std::thread::id m_caller = std::this_thread::get_id();
};

// Decoding ahead on a second thread is a matter of speed only: the same archive, selection and
// host's cues give the same calls, from the extracting thread, and the same files as decoding
// everything on the extracting thread.
TEST(ZipDecodeAhead, TheHostSeesTheSameWithOneThreadOrTwo) {
    struct Case {
        const char* what;
        std::wstring skipAtStart, cancelAtStart, cancelInProgressOf;
        std::vector<std::wstring> selection;  // names; empty for everything
    };
    const Case cases[] = {
        {"everything", L"", L"", L"", {}},
        {"skip at start", L"big.txt", L"", L"", {}},
        {"cancel at start", L"", L"crc.txt", L"", {}},
        {"cancel in progress", L"", L"", L"big.txt", {}},
        // The same entries more than once: the second time they are known from the first.
        {"repeats",
         L"",
         L"",
         L"",
         {L"big.txt", L"a\\s01.txt", L"a\\s01.txt", L"big.txt", L"crc.txt", L"a\\s02.txt"}},
    };
    struct SThreads {
        ~SThreads() { VekSetDecodeThreads(0); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SHostView views[2];
        for (unsigned threads : {1u, 2u}) {
            VekSetDecodeThreads(threads);
            SHostView& view = views[threads - 1];
            CVekArchive archive;
            ASSERT_EQ(archive.Open(Fixture(L"zip\\plain-mix.zip").c_str(), nullptr), 1);
            const SVekEntryList& list = *archive.GetExtractor()->GetEntryList();
            for (const std::wstring& name : c.selection) {
                for (int i = 0; i < list.count; ++i) {
                    if (name == list.At(i)->name) {
                        archive.Selection().push_back(i);
                    }
                }
            }
            ASSERT_EQ(archive.Selection().size(), c.selection.size());
            CVekRef<IVekProgress> sink(new ThreadRecordingSink());
            auto* recording = static_cast<ThreadRecordingSink*>(sink.Get());
            recording->skipAtStart = c.skipAtStart;
            recording->cancelAtStart = c.cancelAtStart;
            recording->cancelInProgressOf = c.cancelInProgressOf;
            recording->cancelAtProgressCall = 2;
            archive.GetExtractor()->SetProgressSink(sink.Get());
            ScratchFolder target;
            view.result = archive.ExtractSelection(target.Wide().c_str());
            archive.GetExtractor()->SetProgressSink(nullptr);
            size_t progress = 0;
            for (const SinkCall& call : recording->calls) {
                int64_t compressed =
                    call.kind == "progress" ? recording->compressed[progress++] : -1;
                view.calls.push_back(call.kind + " " + std::to_string(call.code) + " " +
                                     std::to_string(compressed) + " " +
                                     std::string(call.name.begin(), call.name.end()));
            }
            view.oneThread = recording->oneThread;
            for (const std::string& name : ListTree(target.Path())) {
                if (name.back() != '/') {
                    view.files[name] = ReadFileBytes(target.Path() / fs::u8path(name));
                }
            }
            // Whatever was put in place is whole: its size and CRC are the entry's.
            for (int i = 0; i < list.count; ++i) {
                const SVekEntry* entry = list.At(i);
                std::wstring wide = entry->name;
                std::string name(wide.begin(), wide.end());
                std::replace(name.begin(), name.end(), '\\', '/');
                auto file = view.files.find(name);
                if (file != view.files.end()) {
                    EXPECT_EQ(file->second.size(), entry->size) << name;
                    EXPECT_EQ(
                        VekCrc32(0, file->second.data(), static_cast<int>(file->second.size())),
                        entry->crc)
                        << name;
                }
            }
        }
        EXPECT_TRUE(views[0].oneThread);
        EXPECT_TRUE(views[1].oneThread);
        EXPECT_EQ(views[0].result, views[1].result);
        EXPECT_EQ(views[0].calls, views[1].calls);
        EXPECT_EQ(views[0].files.size(), views[1].files.size());
        EXPECT_TRUE(views[0].files == views[1].files);
    }
    // What the damaged entries come to, and that the good ones around them come out.
    VekSetDecodeThreads(2);
    ScratchFolder target;
    Result all = Extract(L"plain-mix.zip", target, 0, nullptr);
    EXPECT_EQ(all.extracted, 0);
    std::vector<int> failed;
    for (int code : all.completions) {
        if (code != 0) {
            failed.push_back(code);
        }
    }
    EXPECT_EQ(failed, (std::vector<int>{VEKERR_CRC, VEKERR_INFLATE, VEKERR_WRITE, VEKERR_WRITE}));
    for (const char* name : {"big.txt", "big-stored.bin", "trailing.txt", "extra.txt", "a/s00.txt",
                             "b/s39.txt", "empty.txt"}) {
        EXPECT_TRUE(fs::exists(target.Path() / name)) << name;
    }
}

// A cancel in OnProgress stops the run within that report, however far the second thread has
// decoded ahead: no entry starts after it.
TEST(ZipDecodeAhead, CancelStopsWithinOneProgressReport) {
    struct SThreads {
        ~SThreads() { VekSetDecodeThreads(0); }
    } restore;
    VekSetDecodeThreads(2);
    CVekArchive archive;
    ASSERT_EQ(archive.Open(Fixture(L"zip\\plain-mix.zip").c_str(), nullptr), 1);
    CVekRef<IVekProgress> sink(new RecordingSink());
    auto* recording = static_cast<RecordingSink*>(sink.Get());
    recording->cancelInProgressOf = L"a\\s03.txt";
    archive.GetExtractor()->SetProgressSink(sink.Get());
    ScratchFolder target;
    EXPECT_EQ(archive.ExtractSelection(target.Wide().c_str()), 0);
    archive.GetExtractor()->SetProgressSink(nullptr);
    auto cancelled = std::find_if(recording->calls.begin(), recording->calls.end(),
                                  [](const SinkCall& call) { return call.kind == "progress"; });
    while (cancelled != recording->calls.end() && cancelled->name != L"a\\s03.txt") {
        cancelled = std::find_if(cancelled + 1, recording->calls.end(),
                                 [](const SinkCall& call) { return call.kind == "progress"; });
    }
    ASSERT_NE(cancelled, recording->calls.end());
    ASSERT_NE(cancelled + 1, recording->calls.end());
    EXPECT_EQ((cancelled + 1)->kind, "complete");
    EXPECT_EQ((cancelled + 1)->code, static_cast<int>(VEKERR_USER_STOP));
    for (auto call = cancelled + 2; call != recording->calls.end(); ++call) {
        EXPECT_EQ(call->kind, "error");  // the entries not written, named
        EXPECT_EQ(call->code, static_cast<int>(VEKERR_USER_STOP));
    }
    EXPECT_FALSE(fs::exists(target.Path() / "a" / "s03.txt"));
    EXPECT_FALSE(fs::exists(target.Path() / "big.txt"));
}

}  // namespace
}  // namespace test
