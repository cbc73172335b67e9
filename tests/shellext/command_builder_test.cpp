// The command lines the Explorer menu starts the main program, cmd.exe and 7-Zip with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shellext/command_builder.h"
#include "shellext/fake_probe.h"

namespace {

TEST(CommandBuilder, ExtractParametersEndWithOneBlankAfterEachPath) {
    std::vector<std::wstring> paths{L"C:\\d\\a.zip", L"C:\\d\\b c.rar"};
    // Here and Auto differ only in the switch before the destination folder, which is quoted with
    // its trailing backslash kept.
    EXPECT_EQ(BuildExtractParameters(ExtractMode::Here, L"C:\\d\\", paths),
              L"/x /d \"C:\\d\\\" \"C:\\d\\a.zip\" \"C:\\d\\b c.rar\" ");
    EXPECT_EQ(BuildExtractParameters(ExtractMode::Auto, L"C:\\d\\", paths),
              L"/x /autodest \"C:\\d\\\" \"C:\\d\\a.zip\" \"C:\\d\\b c.rar\" ");
    // SubFolder keeps /d with the folder and adds /filenamedest before the paths.
    EXPECT_EQ(BuildExtractParameters(ExtractMode::SubFolder, L"C:\\d\\", {L"C:\\d\\a.zip"}),
              L"/x /d \"C:\\d\\\" /filenamedest \"C:\\d\\a.zip\" ");
    EXPECT_EQ(BuildOpenParameters(L"C:\\d\\a.zip"), L"\"C:\\d\\a.zip\"");
    EXPECT_EQ(BuildProgramCommandLine(L"C:\\p\\Marlox.exe", L"\"x.zip\""),
              L"\"C:\\p\\Marlox.exe\" \"x.zip\"");
    EXPECT_EQ(BuildFileParamParameters(L"C:\\t\\t0012345.tmp"),
              L"/fileparam \"C:\\t\\t0012345.tmp\"");
}

TEST(CommandBuilder, ManyArchivesMakeAParameterStringOfAnyLength) {
    // Thousands of long paths: no fixed buffer may cut the string.
    std::vector<std::wstring> paths;
    for (int i = 0; i < 3000; ++i) {
        paths.push_back(L"C:\\archives\\" + std::wstring(200, L'가') + std::to_wstring(i) +
                        L".zip");
    }
    std::wstring parameters = BuildExtractParameters(ExtractMode::Auto, L"C:\\archives\\", paths);
    // Each path is 12 + 200 + 1 to 4 digits + 4 characters, plus two quotes and a blank, so about
    // 220 per path and about 660,000 in all.
    EXPECT_GT(parameters.size(), 600000u);
    // The last ten characters, 2999.zip" and a blank, show the final path arrived whole and in
    // order.
    EXPECT_EQ(parameters.substr(parameters.size() - 10), L"2999.zip\" ");
}

TEST(CommandBuilder, CommandWindowLines) {
    EXPECT_EQ(BuildCmdCommandLine(L"C:\\windows\\system32", L"C:\\my docs"),
              L"C:\\windows\\system32\\cmd.exe /s /k pushd \"C:\\my docs\" ");
    // The run-as form has no program in front and begins with the blank that would follow it.
    EXPECT_EQ(BuildCmdRunAsParameters(L"C:\\my docs"), L" /s /k pushd \"C:\\my docs\" ");
}

TEST(CommandBuilder, CompressionCommandLineAndFileList) {
    CompressionRequest request;
    request.program = L"C:\\p\\7zG64.exe";
    request.sectionName = L"7zCompressMapping123";
    request.eventName = L"7zCompressMappingEndEvent456";
    request.type = L"zip";
    request.archiveName = L"notes.zip";
    std::vector<std::wstring> paths{L"C:\\d\\a.txt", L"C:\\d\\폴더"};
    request.listBytes = GetCompressionFileListBytes(paths);
    // One leading zero unit, then 10 characters plus a terminator and 7 characters plus a
    // terminator: (1 + 11 + 8) × 2 = 40 bytes.
    EXPECT_EQ(request.listBytes, 2u + 2 * 11 + 2 * 8);
    // The list size, 40, sits between the section name and the event name in the -i# switch.
    EXPECT_EQ(BuildCompressionCommandLine(request),
              L"\"C:\\p\\7zG64.exe\" a -i#7zCompressMapping123:40:7zCompressMappingEndEvent456"
              L" -tzip -slp- -- \"notes.zip\"");

    request.dialog = true;
    request.largePages = true;
    request.type.clear();
    // Setting dialog adds -ad, an empty type drops -t, and setting largePages drops -slp-.
    EXPECT_EQ(BuildCompressionCommandLine(request),
              L"\"C:\\p\\7zG64.exe\" a -i#7zCompressMapping123:40:7zCompressMappingEndEvent456"
              L" -ad -- \"notes.zip\"");

    std::vector<uint16_t> list = BuildCompressionFileList(paths);
    ASSERT_EQ(list.size() * 2, request.listBytes);
    // Layout: a zero at index 0, the first path at 1 to 10 with its zero at 11, and the second
    // path from 12.
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], u'C');
    EXPECT_EQ(list[11], 0);
    // Index 17 is the second path's 12 plus the five characters of C:\d\.
    EXPECT_EQ(list[17], 0xD3F4);  // 폴
    EXPECT_EQ(list.back(), 0);
}

TEST(CommandBuilder, ParameterFileBytesAreUtf16LeWithoutMarkOrTerminator) {
    std::vector<uint8_t> bytes = ToUtf16LeBytes(L"/x \"가\"\n");
    // 가 is U+AC00, so its low byte 0x00 comes before 0xAC; there is no byte-order mark at the
    // front and no zero at the end.
    EXPECT_EQ(bytes,
              (std::vector<uint8_t>{'/', 0, 'x', 0, ' ', 0, '"', 0, 0x00, 0xAC, '"', 0, '\n', 0}));
}

TEST(CommandBuilder, CompressEachAndNewFolderNamesAvoidExistingOnes) {
    FakeProbe probe;
    EXPECT_EQ(MakeEachArchivePath(L"C:\\w\\a", probe), L"C:\\w\\a.zip");
    probe.File(L"C:\\w\\a.zip").File(L"C:\\w\\a (2).zip");
    // Both a.zip and a (2).zip are taken, so the numbering goes on to (3).
    EXPECT_EQ(MakeEachArchivePath(L"C:\\w\\a", probe), L"C:\\w\\a (3).zip");

    EXPECT_EQ(MakeNewFolderName(L"C:\\w", probe), L"새 폴더");
    // Only an existing folder takes the name; a file of that name does not.
    probe.Folder(L"C:\\w\\새 폴더").File(L"C:\\w\\새 폴더 (2)");
    EXPECT_EQ(MakeNewFolderName(L"C:\\w", probe), L"새 폴더 (2)");
    probe.Folder(L"C:\\w\\새 폴더 (2)");
    // A trailing backslash on the folder gives the same result as none.
    EXPECT_EQ(MakeNewFolderName(L"C:\\w\\", probe), L"새 폴더 (3)");
}

}  // namespace
