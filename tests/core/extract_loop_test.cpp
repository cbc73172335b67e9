// The common extraction loop, driven through a fake extractor into real folders.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "archive/core/errors.h"
#include "support/scratch.h"
#include "support/test_extractor.h"

namespace test {
namespace {

using Errors = std::vector<int>;

// An extractor with a recording sink attached, and a scratch folder to extract into.
struct Fixture {
    // The braced list is copied into a vector and handed to the main constructor.
    Fixture(std::initializer_list<FakeEntry> entries) : Fixture(std::vector(entries)) {}
    // Opens the extractor and attaches a fresh RecordingSink. A failure is recorded by EXPECT, and
    // the fixture is still built so the test can go on.
    explicit Fixture(std::vector<FakeEntry> entries) : extractor(std::move(entries)) {
        sink.Reset(new RecordingSink());
        EXPECT_EQ(extractor.Open(), 1);
        EXPECT_EQ(extractor.SetProgressSink(sink.Get()), 1);
    }
    // The destructor body runs before any member is destroyed, so the sink is detached before
    // `sink`, declared last and destroyed first, lets go of it.
    ~Fixture() { extractor.SetProgressSink(nullptr); }

    int ExtractAll() { return extractor.ExtractAllItemsTo(target.Wide().c_str()); }
    int Extract(std::vector<int> indices) {
        return extractor.ExtractItemsTo(indices.data(), static_cast<unsigned>(indices.size()),
                                        target.Wide().c_str());
    }
    // The static_cast holds because the constructor always stores a RecordingSink.
    RecordingSink& Sink() { return *static_cast<RecordingSink*>(sink.Get()); }
    std::string Read(const std::wstring& name) { return ReadFileBytes(target.Native(name)); }
    bool Exists(const std::wstring& name) { return fs::exists(target.Native(name)); }

    ScratchFolder target;
    FakeExtractor extractor;
    CVekRef<IVekProgress> sink;
};

TEST(ExtractLoop, TargetFolderWithAndWithoutTrailingSeparator) {
    // Each round uses a fresh extractor and folder, so files from the first round cannot satisfy
    // the second. "sub/b.txt" is read back as "sub\\b.txt": slashes become backslashes, and the
    // missing subfolder is created.
    for (const wchar_t* suffix : {L"", L"\\"}) {
        FakeExtractor extractor{{"a.txt", "alpha"}, {"sub/b.txt", "beta"}};
        ASSERT_EQ(extractor.Open(), 1);
        ScratchFolder target;
        std::wstring folder = target.Wide() + suffix;
        EXPECT_EQ(extractor.ExtractAllItemsTo(folder.c_str()), 1);
        EXPECT_EQ(ReadFileBytes(target.Native(L"a.txt")), "alpha");
        EXPECT_EQ(ReadFileBytes(target.Native(L"sub\\b.txt")), "beta");
    }
}

TEST(ExtractLoop, TargetFolderLeavingUpwardsIsRefusedBeforeAnythingIsTouched) {
    ScratchFolder root;
    // The upward step appears between backslashes, after a forward slash, and as the last
    // component. The final ListTree on root shows that not even the folder "x" was created.
    for (const wchar_t* folder : {L"\\x\\..\\y", L"\\x/../y", L"\\x\\.."}) {
        Fixture f{{"a.txt", "alpha"}};
        std::wstring path = root.Wide() + folder;
        EXPECT_EQ(f.extractor.ExtractAllItemsTo(path.c_str()), 0);
        EXPECT_EQ(f.extractor.GetLastErrorCode(), VEKERR_UNSAFE_FOLDER);
        EXPECT_TRUE(f.Sink().calls.empty());
    }
    EXPECT_TRUE(ListTree(root.Path()).empty());
}

TEST(ExtractLoop, InvalidIndexStopsTheRunAfterTheEntriesBeforeIt) {
    Fixture f{{"a.txt", "alpha"}, {"b.txt", "beta"}};
    // Entry 0 is written, then -1 ends the run. Two BAD_INDEX errors follow: one for the index
    // itself and one naming b.txt, which is never reached.
    EXPECT_EQ(f.Extract({0, -1, 1}), 0);
    EXPECT_TRUE(f.Exists(L"a.txt"));
    EXPECT_FALSE(f.Exists(L"b.txt"));
    // The entry after the bad index is named as not written.
    EXPECT_EQ(f.Sink().Errors(), (Errors{VEKERR_BAD_INDEX, VEKERR_BAD_INDEX}));
    EXPECT_EQ(f.Sink().calls.back().name, L"b.txt");
    // Index 5 lies past both entries. A zero count with a valid array then returns 1.
    EXPECT_EQ(f.Extract({5}), 0);
    int none = 0;
    EXPECT_EQ(f.extractor.ExtractItemsTo(&none, 0, f.target.Wide().c_str()), 1);
}

TEST(ExtractLoop, NoEntriesIsSuccess) {
    FakeExtractor extractor;
    ASSERT_EQ(extractor.Open(), 1);
    ScratchFolder target;
    EXPECT_EQ(extractor.ExtractAllItemsTo(target.Wide().c_str()), 1);
    // A zero count with a null array gives 0, while ExtractAll over no entries gives 1.
    EXPECT_EQ(extractor.ExtractItemsTo(nullptr, 0, target.Wide().c_str()), 0);
}

TEST(ExtractLoop, SizesTimesAndAttributes) {
    constexpr int64_t kTime = 1700000000;       // 2023-11-14
    // This value is past the signed 32-bit range of seconds, so it checks that the time is not cut
    // to 32 bits.
    constexpr int64_t kAfter2038 = 4102444800;  // 2100-01-01
    FakeEntry empty{"empty.txt", ""};
    empty.modifyTime = kTime;
    FakeEntry unknown{"unknown.txt", "whatever"};
    // With VEK_UNKNOWN_SIZE no length is checked, so "whatever" is written whole. Both `mismatch`
    // (3 bytes against 10) and `liar` (data against 0) fail with VEKERR_WRITE.
    unknown.size = VEK_UNKNOWN_SIZE;
    FakeEntry mismatch{"short.txt", "abc"};
    mismatch.size = 10;
    FakeEntry liar{"liar.txt", "data behind a size of 0"};
    liar.size = 0;
    FakeEntry stamped{"stamped.txt", "time"};
    stamped.modifyTime = kTime;
    FakeEntry late{"late.txt", "later"};
    late.modifyTime = kAfter2038;
    FakeEntry readOnly{"ro.txt", "locked"};
    readOnly.attributes = VEK_ATTR_READONLY | VEK_ATTR_ARCHIVE;
    Fixture f{empty, unknown, mismatch, liar, stamped, late, readOnly};

    EXPECT_EQ(f.ExtractAll(), 0);  // only the size mismatches fail
    EXPECT_EQ(f.Sink().Errors(), (Errors{VEKERR_WRITE, VEKERR_WRITE}));
    EXPECT_EQ(f.Sink().Completions(), (Errors{0, 0, VEKERR_WRITE, VEKERR_WRITE, 0, 0, 0}));
    EXPECT_FALSE(f.Exists(L"liar.txt"));

    EXPECT_TRUE(f.Exists(L"empty.txt"));
    EXPECT_EQ(f.Read(L"empty.txt"), "");
    EXPECT_NE(ModifyTime(f.target.Native(L"empty.txt")), kTime);  // empty files get no time
    EXPECT_EQ(f.Read(L"unknown.txt"), "whatever");
    EXPECT_FALSE(f.Exists(L"short.txt"));  // a failed entry leaves nothing
    EXPECT_EQ(ModifyTime(f.target.Native(L"stamped.txt")), kTime);
    EXPECT_EQ(ModifyTime(f.target.Native(L"late.txt")), kAfter2038);
    EXPECT_TRUE(IsReadOnly(f.target.Native(L"ro.txt")));
    EXPECT_FALSE(IsReadOnly(f.target.Native(L"stamped.txt")));
}

TEST(ExtractLoop, FolderEntriesWithAndWithoutTrailingSeparator) {
    // Both folder forms are created, and "deep/er/dir" brings its parents along. ListTree marks
    // folders with a trailing "/".
    FakeEntry withSeparator{"dir/", ""};
    withSeparator.attributes = VEK_ATTR_FOLDER;
    FakeEntry without{"deep/er/dir", ""};
    without.attributes = VEK_ATTR_FOLDER;
    Fixture f{withSeparator, without, {"deep/er/dir/file.txt", "x"}};
    EXPECT_EQ(f.ExtractAll(), 1);
    EXPECT_EQ(ListTree(f.target.Path()),
              (std::set<std::string>{"dir/", "deep/", "deep/er/", "deep/er/dir/",
                                     "deep/er/dir/file.txt"}));
    EXPECT_TRUE(f.Sink().Errors().empty());
    // Folder entries are not announced or completed.
    EXPECT_EQ(f.Sink().Completions(), Errors{0});
}

TEST(ExtractLoop, SkipAndCancelWhenAnEntryStarts) {
    // The skip at a.txt completes with USER_STOP but is no error report, and the run goes on to
    // write b.txt. The cancel at c.txt ends the run, so three entries complete and d.txt is named
    // once as unwritten.
    Fixture f{{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}, {"d.txt", "delta"}};
    f.Sink().skipAtStart = L"a.txt";
    f.Sink().cancelAtStart = L"c.txt";
    EXPECT_EQ(f.ExtractAll(), 0);
    EXPECT_FALSE(f.Exists(L"a.txt"));
    EXPECT_EQ(f.Read(L"b.txt"), "beta");
    EXPECT_FALSE(f.Exists(L"c.txt"));
    EXPECT_FALSE(f.Exists(L"d.txt"));
    // Neither the skipped nor the cancelled entry completes as a success, and the entry the
    // cancel left out is named.
    EXPECT_EQ(f.Sink().Completions(), (Errors{VEKERR_USER_STOP, 0, VEKERR_USER_STOP}));
    EXPECT_EQ(f.Sink().Errors(), Errors{VEKERR_USER_STOP});
    EXPECT_EQ(f.Sink().calls.back().name, L"d.txt");
}

TEST(ExtractLoop, CancelDuringProgressLeavesNoPartialFile) {
    Fixture f{{"big.txt", "0123456789abcdef"}, {"next.txt", "n"}};
    // Cancelling at the second progress call of big.txt leaves the target empty: there is no
    // partial big.txt and no leftover file. next.txt is named as unwritten.
    f.Sink().cancelInProgressOf = L"big.txt";
    f.Sink().cancelAtProgressCall = 2;
    EXPECT_EQ(f.ExtractAll(), 0);
    EXPECT_EQ(ListTree(f.target.Path()), std::set<std::string>{});
    EXPECT_EQ(f.Sink().Completions(), Errors{VEKERR_USER_STOP});
    EXPECT_EQ(f.Sink().Errors(), Errors{VEKERR_USER_STOP});
    EXPECT_EQ(f.Sink().calls.back().name, L"next.txt");
}

TEST(ExtractLoop, CancelNamesAFewUnwrittenEntriesAndCountsTheRest) {
    // Each report may wait for a window to take the one before it: a cancel at the start of a
    // long run names sixteen entries and counts the others in one more report.
    std::vector<FakeEntry> entries;
    for (int i = 0; i < 40; ++i) {
        entries.push_back({"f" + std::to_string(i) + ".txt", "x"});
    }
    Fixture f(entries);
    f.Sink().cancelAtStart = L"f0.txt";
    EXPECT_EQ(f.ExtractAll(), 0);
    std::vector<std::wstring> named;
    for (const SinkCall& call : f.Sink().calls) {
        if (call.kind == "error") {
            named.push_back(call.name);
        }
    }
    // The cancel at f0 leaves 39 entries unwritten: f1 to f16 are named, and 39 - 16 = 23 are
    // counted in the seventeenth report.
    ASSERT_EQ(named.size(), 17u);
    EXPECT_EQ(named[0], L"f1.txt");
    EXPECT_EQ(named[15], L"f16.txt");
    EXPECT_EQ(named[16], L"\u2026 +23");
}

// Every way an entry can fail, each over a file the user already had.
TEST(ExtractLoop, FailedEntriesNeverChangeAnExistingFile) {
    FakeEntry crc{"crc.txt", "written before the check failed"};
    crc.failWith = VEKERR_CRC;
    FakeEntry mismatch{"short.txt", "abc"};
    mismatch.size = 10;
    FakeEntry silent{"silent.txt", "some"};
    silent.failSilently = true;
    Fixture f{crc,
              mismatch,
              silent,
              {"skipped.txt", "s"},
              {"cancelled.txt", "0123456789"},
              {"never.txt", "n"}};
    const std::wstring names[] = {L"crc.txt",     L"short.txt",     L"silent.txt",
                                  L"skipped.txt", L"cancelled.txt", L"never.txt"};
    // Each entry's name is first taken by a file holding "old". After the run, every file still
    // reads "old", and the tree holds exactly those six names.
    for (const std::wstring& name : names) {
        WriteFileBytes(f.target.Native(name), "old");
    }
    f.Sink().skipAtStart = L"skipped.txt";
    f.Sink().cancelInProgressOf = L"cancelled.txt";
    f.Sink().cancelAtProgressCall = 2;
    EXPECT_EQ(f.ExtractAll(), 0);
    for (const std::wstring& name : names) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(f.Read(name), "old");
    }
    EXPECT_EQ(ListTree(f.target.Path()).size(), std::size(names));  // no temporary file left
}

TEST(ExtractLoop, EntryThatCannotBePutInPlaceFails) {
    Fixture f{{"taken", "data"}, {"after.txt", "z"}};
    // "taken" is a folder that is not empty, so the finished file cannot be put in its place. The
    // folder is kept, and after.txt is still written.
    fs::create_directories(f.target.Native(L"taken\\inside"));
    EXPECT_EQ(f.ExtractAll(), 0);
    EXPECT_EQ(f.Sink().Errors(), Errors{VEKERR_CREATE_FILE});
    EXPECT_EQ(ListTree(f.target.Path()),
              (std::set<std::string>{"taken/", "taken/inside/", "after.txt"}));
}

TEST(ExtractLoop, SuccessReplacesAnExistingFileAndAppliesItsAttributes) {
    FakeEntry readOnly{"ro.txt", "new and locked"};
    readOnly.attributes = VEK_ATTR_READONLY;
    readOnly.modifyTime = 1700000000;
    // Characters beyond the BMP are two UTF-16 units each: a shortened temporary name must
    // not split them.
    const char* emoji = "\xF0\x9F\x8C\x88\xF0\x9F\x8C\x95\xF0\x9F\x8C\x8A.txt";
    Fixture f{{"a.txt", "new"}, readOnly, {emoji, "moon"}};
    // The old content is longer than the new. Reading exactly "new" shows that the file was
    // replaced whole and not written over in place.
    WriteFileBytes(f.target.Native(L"a.txt"), "old, and longer than the new content");
    // The file is read-only only after the run. Its read-only flag and time are applied once the
    // new content is in place.
    WriteFileBytes(f.target.Native(L"ro.txt"), "old");
    EXPECT_EQ(f.ExtractAll(), 1);
    EXPECT_EQ(f.Read(L"a.txt"), "new");
    EXPECT_EQ(f.Read(L"ro.txt"), "new and locked");
    EXPECT_TRUE(IsReadOnly(f.target.Native(L"ro.txt")));
    EXPECT_EQ(ModifyTime(f.target.Native(L"ro.txt")), 1700000000);
    EXPECT_EQ(ListTree(f.target.Path()), (std::set<std::string>{"a.txt", "ro.txt", emoji}));
}

TEST(ExtractLoop, DecoderFailuresAreReportedNeverSilent) {
    FakeEntry crc{"crc.txt", "data"};
    crc.failWith = VEKERR_CRC;
    FakeEntry nothing{"nothing.txt", ""};
    nothing.size = 5;
    nothing.failWith = VEKERR_READ_DATA;
    FakeEntry silent{"silent.txt", "some"};
    silent.failSilently = true;
    Fixture f{crc, nothing, silent, {"ok.txt", "fine"}};
    EXPECT_EQ(f.ExtractAll(), 0);
    // An entry flagged failSilently still completes with VEKERR_READ_DATA, so every failing
    // decoder shows up as an error. Only ok.txt is left in the target.
    EXPECT_EQ(f.Sink().Completions(), (Errors{VEKERR_CRC, VEKERR_READ_DATA, VEKERR_READ_DATA, 0}));
    EXPECT_EQ(ListTree(f.target.Path()), std::set<std::string>{"ok.txt"});
    EXPECT_EQ(f.Read(L"ok.txt"), "fine");
}

TEST(ExtractLoop, OutputNamesAreSanitised) {
    // Each of ? * < > | : becomes one '_' for one character. For example, "a<b>|c.txt" becomes
    // "a_b__c.txt".
    Fixture f{{"x?y*z.txt", "q"}, {"a<b>|c.txt", "r"}, {"colon:name.txt", "s"}};
    EXPECT_EQ(f.ExtractAll(), 1);
    EXPECT_EQ(ListTree(f.target.Path()),
              (std::set<std::string>{"x_y_z.txt", "a_b__c.txt", "colon_name.txt"}));
}

TEST(ExtractLoop, HostileNamesNeverWriteOutsideTheTarget) {
    const char* hostile[] = {
        "../evil.txt",
        "..\\evil.txt",
        "a/../../evil.txt",
        "a\\..\\..\\evil.txt",
        "/abs.txt",
        "\\abs.txt",
        "C:\\evil.txt",
        "C:evil.txt",
        "../",
        "...\\evil.txt",
        ".. /evil.txt",
        "a/../..",
        "CON",
        "con.txt",
        "dir/NUL.tar.gz",
        "COM1",
        "lpt9.log",
        "Aux ",
        "prn.",
        "com\xc2\xb9.txt",
    };
    ScratchFolder root;
    test::fs::create_directories(root.Path() / "target");
    // Each hostile name comes first, followed by safe.txt. The run returns 0, and its first call
    // is an UNSAFE_FOLDER error, yet safe.txt is still written and nothing else appears under
    // root. Removing safe.txt lets the next round start from an empty target.
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        FakeExtractor extractor{{name, "payload"}, {"safe.txt", "ok"}};
        ASSERT_EQ(extractor.Open(), 1);
        CVekRef<IVekProgress> sink(new RecordingSink());
        extractor.SetProgressSink(sink.Get());
        std::wstring target = root.Wide(L"target");
        EXPECT_EQ(extractor.ExtractAllItemsTo(target.c_str()), 0);
        auto& calls = static_cast<RecordingSink*>(sink.Get())->calls;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().kind, "error");
        EXPECT_EQ(calls.front().code, static_cast<int>(VEKERR_UNSAFE_FOLDER));
        EXPECT_EQ(ListTree(root.Path()), (std::set<std::string>{"target/", "target/safe.txt"}));
        extractor.SetProgressSink(nullptr);
        test::fs::remove(root.Path() / "target" / "safe.txt");
    }
    // Names that only look alike are ordinary files.
    Fixture f{{"a..b.txt", "1"},    {"..a", "2"},       {"con2.txt", "3"}, {"com10", "4"},
              {"console.txt", "5"}, {"x/.hidden", "6"}, {"nul_", "7"}};
    EXPECT_EQ(f.ExtractAll(), 1);
    EXPECT_EQ(ListTree(f.target.Path()).size(), 8u);
}

TEST(ExtractLoop, PathsBeyondTheBoundsAreRefusedAndTheRunGoesOn) {
    // The file name is 530 characters and the folder name is 300. The deep file's relative path is
    // 120+1+120+1+30+9 = 281 characters. Each fails with its own error, and after.txt is still
    // written.
    std::string longName(530, 'n');
    FakeEntry longFolder{std::string(300, 'f') + "/", ""};
    longFolder.attributes = VEK_ATTR_FOLDER;
    std::string deepFile = std::string(120, 'p') + "/" + std::string(120, 'q') + "/" +
                           std::string(30, 'r') + "/file.txt";
    Fixture f{{longName, "x"}, longFolder, {deepFile, "y"}, {"after.txt", "z"}};
    EXPECT_EQ(f.ExtractAll(), 0);
    EXPECT_EQ(f.Sink().Errors(),
              (Errors{VEKERR_CREATE_FILE, VEKERR_CREATE_FOLDER, VEKERR_CREATE_FILE}));
    EXPECT_EQ(ListTree(f.target.Path()), std::set<std::string>{"after.txt"});
}

TEST(ExtractLoop, FileThatCannotBeCreatedIsReported) {
    // "blocker" is written as a file, so "blocker/inside.txt" cannot get its folder. This gives a
    // single CREATE_FILE error, and the run goes on.
    Fixture f{{"blocker", "file"}, {"blocker/inside.txt", "x"}, {"after.txt", "z"}};
    EXPECT_EQ(f.ExtractAll(), 0);
    EXPECT_EQ(f.Sink().Errors(), Errors{VEKERR_CREATE_FILE});
    EXPECT_EQ(f.Read(L"after.txt"), "z");
}

TEST(Extractor, PasswordKeepsAtMost511Bytes) {
    FakeExtractor extractor;
    // The 600 bytes given are kept as 511. An empty string clears the password.
    extractor.SetPassword(std::string(600, 'p').c_str());
    EXPECT_EQ(std::string(extractor.GetPassword()), std::string(511, 'p'));
    extractor.SetPassword("");
    EXPECT_EQ(std::string(extractor.GetPassword()), "");
    extractor.SetPassword("secret");
    extractor.Close();  // the password survives Close
    EXPECT_EQ(std::string(extractor.GetPassword()), "secret");
}

TEST(Extractor, ProgressSinkMustAnswerItsInterface) {
    // Implements only the stream interface, with every method a constant stub. SetProgressSink
    // gives 0 because the object does not answer the progress interface.
    struct NotASink : CVekUnknownImp<IVekInStream> {
        int Open(const wchar_t*) override { return 0; }
        int OpenA(const char*) override { return 0; }
        int ReadExact(void*, unsigned) override { return 0; }
        int Read(void*, unsigned, unsigned*) override { return 0; }
        int64_t Seek(int64_t, unsigned) override { return 0; }
        int64_t GetPosition() override { return 0; }
        uint64_t GetSize() override { return 0; }
        int Close() override { return 1; }
        int IsEnd() override { return 1; }
        const wchar_t* GetFileName() override { return nullptr; }
        void SetFilter(IVekStreamFilter*) override {}
    };
    FakeExtractor extractor;
    CVekRef<IVekInStream> other(new NotASink());
    EXPECT_EQ(extractor.SetProgressSink(other.Get()), 0);
    // A stream is what OpenStream wants: the directory is read from it.
    EXPECT_EQ(extractor.OpenStream(other.Get()), 1);
    EXPECT_EQ(extractor.directoryReads, 1);
    extractor.Close();
}

TEST(Extractor, OpenFileOfAMissingFileFailsWithCode1) {
    FakeExtractor extractor;
    ScratchFolder folder;
    // Opening a missing file returns 0 with VEKERR_CANNOT_OPEN_FILE, and the directory is never
    // read.
    EXPECT_EQ(extractor.OpenFile(folder.Wide(L"missing.zip").c_str()), 0);
    EXPECT_EQ(extractor.GetLastErrorCode(), VEKERR_CANNOT_OPEN_FILE);
    EXPECT_EQ(extractor.directoryReads, 0);
}

}  // namespace
}  // namespace test
