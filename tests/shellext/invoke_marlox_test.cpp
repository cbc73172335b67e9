// The extract commands end to end: the real Marlox.exe beside the extension (as the installer
// puts it), started by the menu items on real archives, and the files on disk afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shellext/shell_test_support.h"
#include "support/scratch.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

// Whether a process of the given file name runs.
bool ProcessRuns(const wchar_t* exeName) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found;
         more = ::Process32NextW(snapshot, &entry)) {
        found = ::lstrcmpiW(entry.szExeFile, exeName) == 0;
    }
    ::CloseHandle(snapshot);
    return found;
}

// Every Marlox.exe the menu started has ended by itself (each extraction closes its program).
bool MarloxProgramsEnd(DWORD timeoutMs = 60000) {
    ULONGLONG end = ::GetTickCount64() + timeoutMs;
    // A started program may not be listed yet: wait a moment for it to appear.
    ::Sleep(500);
    while (ProcessRuns(L"Marlox.exe")) {
        if (::GetTickCount64() >= end) {
            return false;
        }
        ::Sleep(100);
    }
    return true;
}

class InvokeWithMarlox : public ::testing::Test {
  protected:
    // The real program and the files it reads take the recorder's place beside the DLL.
    void SetUp() override {
        ResetShellSettings();
        fs::path folder(ExtensionFolder());
        fs::path bin(Backslashes(MARLOX_BIN_FOLDER));
        fs::rename(folder / L"Marlox.exe", folder / L"recorder.exe");
        for (const wchar_t* name : {L"Marlox.exe", L"Korean.ini", L"VersionNo.ini"}) {
            fs::copy_file(bin / name, folder / name, fs::copy_options::overwrite_existing);
        }
    }
    void TearDown() override {
        ASSERT_TRUE(MarloxProgramsEnd());
        fs::path folder(ExtensionFolder());
        fs::remove(folder / L"Marlox.exe");
        fs::rename(folder / L"recorder.exe", folder / L"Marlox.exe");
        ResetShellSettings();
    }

    std::wstring Archive(const wchar_t* fixture, const std::wstring& relative) {
        std::wstring path = scratch.Wide(relative);
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(test::FixtureNative(fixture), fs::path(path));
        return path;
    }
    std::string SameTree(const wchar_t* fixtureTree, const std::wstring& relative) {
        return test::CompareTrees(test::FixtureNative(fixtureTree), scratch.Native(relative));
    }

    test::ScratchFolder scratch;
};

TEST_F(InvokeWithMarlox, ExtractCommandsPutTheFilesWhereTheySay) {
    SetShellSetting(L"bShell_Archive_ExtractSubFolder", 1);
    std::wstring two = Archive(L"process\\two.zip", L"받은 파일\\두 갈래.zip");
    std::wstring one = Archive(L"process\\one.zip", L"받은 파일\\한 갈래.zip");

    // Into the archives' own folder.
    ShellMenu here({two});
    ASSERT_EQ(here.Invoke(L"여기에 풀기(&X)"), S_OK);
    ASSERT_TRUE(MarloxProgramsEnd());
    EXPECT_TRUE(fs::exists(scratch.Native(L"받은 파일\\보고서.txt")));
    EXPECT_TRUE(fs::exists(scratch.Native(L"받은 파일\\사진\\그림.bin")));

    // By the automatic rule, both archives in one program: two top-level names get a folder of
    // their own, a single root lands beside the archive.
    ShellMenu automatic({two, one});
    ASSERT_EQ(automatic.Invoke(L"각각 알아서 풀기(&Z)"), S_OK);
    ASSERT_TRUE(MarloxProgramsEnd());
    EXPECT_EQ(SameTree(L"process\\src\\two", L"받은 파일\\두 갈래"), "");
    EXPECT_EQ(SameTree(L"process\\src\\one\\자료", L"받은 파일\\자료"), "");

    // Into a folder named after the archive.
    ShellMenu subfolder({one});
    ASSERT_EQ(subfolder.Invoke(L"한 갈래\\에 풀기(&E)"), S_OK);
    ASSERT_TRUE(MarloxProgramsEnd());
    EXPECT_EQ(SameTree(L"process\\src\\one", L"받은 파일\\한 갈래"), "");
}

TEST_F(InvokeWithMarlox, ManyArchivesTravelThroughAParameterFile) {
    SetShellSetting(L"bShell_Archive_ExtractSubFolder", 1);
    std::vector<std::wstring> archives;
    size_t length = 0;
    for (int i = 0; i < 12; ++i) {
        archives.push_back(Archive(L"process\\two.zip", L"많은 파일\\" + std::wstring(80, L'가') +
                                                            std::to_wstring(i) + L".zip"));
        length += archives.back().size() + 3;
    }
    ASSERT_GE(length, 1024u);
    ShellMenu menu(archives);
    ASSERT_EQ(menu.Invoke(L"각각 하위폴더에 풀기(&E)"), S_OK);
    ASSERT_TRUE(MarloxProgramsEnd());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(SameTree(L"process\\src\\two",
                           L"많은 파일\\" + std::wstring(80, L'가') + std::to_wstring(i)),
                  "")
            << i;
    }
}

}  // namespace
