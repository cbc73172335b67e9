// Marlox.exe as Explorer and the user start it: a separate process with the command lines the
// shell extension builds, in Korean-named folders, checked on disk, in its windows (titles and
// dialogs found by process, answered as a user would) and in the registry after it has ended.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "support/manifest.h"
#include "support/process.h"
#include "support/scratch.h"

namespace {

using test::fs::path;

// The program as a user gets it, in the install folder (the build spells it with '/').
const std::wstring kProgramPath = test::Backslashes(MARLOX_PROGRAM);
const wchar_t* const kProgram = kProgramPath.c_str();

std::string Utf8(const std::wstring& text) {
    return path(text).u8string();
}

// One run of the program. The destructor makes sure no process outlives its test.
class MarloxProcess : public test::CStartedProcess {
  public:
    explicit MarloxProcess(const std::wstring& arguments)
        : CStartedProcess(kProgramPath, arguments) {}
    // A visible top-level window of the process with the class and a title that begins with
    // titlePrefix; null when none appeared within 30 seconds.
    HWND WaitForWindow(const wchar_t* className, const std::wstring& titlePrefix) const {
        return CStartedProcess::WaitForWindow(className, titlePrefix, test::TitleMatch::kPrefix);
    }
};

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\" ";
}

// An archive copied under a Korean name, as users keep them.
std::wstring CopyArchive(const test::ScratchFolder& scratch, const std::wstring& fixture,
                         const std::wstring& name) {
    std::wstring target = scratch.Wide(name);
    ::CreateDirectoryW(scratch.Wide(L"받은 파일").c_str(), nullptr);
    EXPECT_TRUE(::CopyFileW(test::Fixture(fixture).c_str(), target.c_str(), FALSE)) << Utf8(name);
    return target;
}

std::string SameTree(const wchar_t* fixtureTree, const path& actual) {
    return test::CompareTrees(test::FixtureNative(fixtureTree), actual);
}

void ClickButton(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

const wchar_t kSettingsKey[] = L"SOFTWARE\\Marlox";

// The names of the values under the settings key.
std::vector<std::wstring> SettingNames() {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        DWORD type = 0;
        if (::RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        if (type == REG_DWORD) {
            names.push_back(name);
        }
    }
    ::RegCloseKey(key);
    return names;
}

TEST(MarloxProcess, ExtractsSeveralArchivesIntoOneFolderAndEndsByItself) {
    ASSERT_EQ(::GetFileAttributesW(kProgram) != INVALID_FILE_ATTRIBUTES, true);
    // A first start: no settings yet.
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    test::ScratchFolder scratch;
    std::wstring zip = CopyArchive(scratch, L"process\\two.zip", L"받은 파일\\보고서 묶음.zip");
    std::wstring alz = test::Sample(L"alz\\alkegi_deflate_low_10files_korean_dirs.alz");
    std::wstring folder = scratch.Wide(L"풀 곳");
    MarloxProcess marlox(L"/x /d " + Quoted(folder) + Quoted(zip) + Quoted(alz));
    ASSERT_TRUE(marlox.Started());
    ASSERT_TRUE(marlox.Ends());

    // Both into the one folder: the ZIP's tree and every entry of the ALZ sample.
    std::map<std::string, std::vector<test::ManifestEntry>> manifest = test::ReadManifest(L"alz");
    EXPECT_EQ(test::CompareWithManifest(scratch.Native(L"풀 곳"),
                                        manifest["alkegi_deflate_low_10files_korean_dirs.alz"]),
              "");
    EXPECT_TRUE(test::fs::exists(scratch.Native(L"풀 곳\\보고서.txt")));
    EXPECT_TRUE(test::fs::exists(scratch.Native(L"풀 곳\\사진\\그림.bin")));
    EXPECT_EQ(test::ReadFileBytes(scratch.Native(L"풀 곳\\사진\\그림.bin")),
              test::ReadFileBytes(test::FixtureNative(L"process\\src\\two\\사진\\그림.bin")));

    // The exit saved every setting.
    EXPECT_EQ(SettingNames().size(), 19u);
}

TEST(MarloxProcess, TargetRulesOfTheShellExtensionsCommands) {
    test::ScratchFolder scratch;
    std::wstring two = CopyArchive(scratch, L"process\\two.zip", L"받은 파일\\두 갈래.zip");
    std::wstring one = CopyArchive(scratch, L"process\\one.zip", L"받은 파일\\한 갈래.zip");
    std::wstring tgz = CopyArchive(scratch, L"process\\b.tar.gz", L"받은 파일\\b.tar.gz");
    std::wstring seven = CopyArchive(scratch, L"process\\solid.7z", L"받은 파일\\압축.7z");
    std::wstring base = scratch.Wide(L"바탕");
    ::CreateDirectoryW(base.c_str(), nullptr);

    {
        // The automatic rule: two top-level names make a folder named after the archive, a
        // single root goes straight into the base folder.
        MarloxProcess marlox(L"/x /autodest " + Quoted(base) + Quoted(two) + Quoted(one));
        ASSERT_TRUE(marlox.Ends());
        EXPECT_EQ(SameTree(L"process\\src\\two", scratch.Native(L"바탕\\두 갈래")), "");
        EXPECT_EQ(SameTree(L"process\\src\\one\\자료", scratch.Native(L"바탕\\자료")), "");
    }
    {
        // Again: the archive's folder exists now, so the next one is numbered.
        MarloxProcess marlox(L"/x /autodest " + Quoted(base) + Quoted(two));
        ASSERT_TRUE(marlox.Ends());
        EXPECT_EQ(SameTree(L"process\\src\\two", scratch.Native(L"바탕\\두 갈래 (2)")), "");
    }
    {
        // A folder named after each archive below the /d folder (the extension cut at the last
        // dot), the 7z one through the codec library.
        std::wstring into = scratch.Wide(L"이름별");
        MarloxProcess marlox(L"/x /d " + Quoted(into) + L"/filenamedest " + Quoted(two) +
                             Quoted(tgz) + Quoted(seven));
        ASSERT_TRUE(marlox.Ends());
        EXPECT_EQ(SameTree(L"process\\src\\two", scratch.Native(L"이름별\\두 갈래")), "");
        EXPECT_TRUE(test::fs::is_regular_file(scratch.Native(L"이름별\\b.tar\\b.tar")));
        EXPECT_EQ(SameTree(L"process\\src\\two", scratch.Native(L"이름별\\압축")), "");
    }
    {
        // /filenamedest without /d: beside each archive.
        MarloxProcess marlox(L"/x /filenamedest " + Quoted(one));
        ASSERT_TRUE(marlox.Ends());
        EXPECT_EQ(SameTree(L"process\\src\\one", scratch.Native(L"받은 파일\\한 갈래")), "");
    }
}

TEST(MarloxProcess, ParameterFileHoldsTheRealCommandLine) {
    test::ScratchFolder scratch;
    std::wstring zip = CopyArchive(scratch, L"process\\two.zip", L"받은 파일\\보고서 묶음.zip");
    std::wstring folder = scratch.Wide(L"파일 인자");
    // UTF-16LE without a byte-order mark, as the shell extension writes it.
    std::wstring content = L"/x /d " + Quoted(folder) + Quoted(zip);
    std::string bytes(reinterpret_cast<const char*>(content.data()),
                      content.size() * sizeof(wchar_t));
    test::WriteFileBytes(scratch.Native(L"인자.tmp"), bytes);
    {
        MarloxProcess marlox(L"/fileparam " + Quoted(scratch.Wide(L"인자.tmp")));
        ASSERT_TRUE(marlox.Ends());
    }
    EXPECT_EQ(SameTree(L"process\\src\\two", scratch.Native(L"파일 인자")), "");
    // The file is left where it was.
    EXPECT_TRUE(test::fs::exists(scratch.Native(L"인자.tmp")));
}

TEST(MarloxProcess, AnArchivePathAloneOpensTheListAndTheUserClosesIt) {
    test::ScratchFolder scratch;
    // Unquoted, with a blank: the whole command line names an existing file.
    std::wstring zip = CopyArchive(scratch, L"process\\two.zip", L"받은 파일\\보고서 묶음.zip");
    for (const std::wstring& arguments : {zip, Quoted(zip)}) {
        MarloxProcess marlox(arguments);
        HWND frame = marlox.WaitForWindow(L"MarloxMainFrame", zip + L" - Marlox #");
        ASSERT_NE(frame, nullptr) << Utf8(arguments);
        // The user closes the window; nothing was extracted.
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_TRUE(marlox.Ends());
    }
    EXPECT_FALSE(test::fs::exists(scratch.Native(L"받은 파일\\보고서 묶음")));
}

TEST(MarloxProcess, WithoutATargetTheFolderDialogAsksAndCancelEndsTheProgram) {
    test::ScratchFolder scratch;
    std::wstring zip = CopyArchive(scratch, L"process\\two.zip", L"받은 파일\\보고서 묶음.zip");
    MarloxProcess marlox(L"/x " + Quoted(zip));
    HWND dialog = marlox.WaitForWindow(L"#32770", L"압축 풀기");
    ASSERT_NE(dialog, nullptr);
    // The proposed target is the folder named after the archive, beside it.
    wchar_t proposed[1024] = {};
    ::GetDlgItemTextW(dialog, 1003, proposed, 1024);
    EXPECT_EQ(std::wstring(proposed), scratch.Wide(L"받은 파일\\보고서 묶음"));
    ClickButton(dialog, IDCANCEL);
    EXPECT_TRUE(marlox.Ends());
    EXPECT_FALSE(test::fs::exists(scratch.Native(L"받은 파일\\보고서 묶음")));
}

TEST(MarloxProcess, AFailedArchiveShowsItsErrorsAndStopsTheWalk) {
    test::ScratchFolder scratch;
    std::wstring bad = CopyArchive(scratch, L"process\\crc.zip", L"받은 파일\\깨진.zip");
    std::wstring good = CopyArchive(scratch, L"process\\one.zip", L"받은 파일\\한 갈래.zip");
    std::wstring folder = scratch.Wide(L"풀 곳");
    MarloxProcess marlox(L"/x /d " + Quoted(folder) + Quoted(bad) + Quoted(good));
    HWND list = marlox.WaitForWindow(L"#32770", L"Marlox");
    ASSERT_NE(list, nullptr);
    HWND text = ::FindWindowExW(list, nullptr, L"RichEdit20W", nullptr);
    // GetWindowText does not ask another process's controls; the message does.
    wchar_t shown[512] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(text, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(shown), SMTO_ABORTIFHUNG,
                          5000, &copied);
    EXPECT_EQ(std::wstring(shown), L"에러 발생: 보고서.txt(CRC 에러)");
    ClickButton(list, IDOK);
    EXPECT_TRUE(marlox.Ends());
    // The failed entry left nothing; the others of that archive came out; the next archive was
    // never touched.
    EXPECT_FALSE(test::fs::exists(scratch.Native(L"풀 곳\\보고서.txt")));
    EXPECT_TRUE(test::fs::exists(scratch.Native(L"풀 곳\\사진\\그림.bin")));
    EXPECT_FALSE(test::fs::exists(scratch.Native(L"풀 곳\\자료")));
}

}  // namespace
