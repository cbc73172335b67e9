// Choosing the extension's menu items: the command lines the main program is started with
// (recorded by the Marlox.exe test double beside the DLL), the /fileparam file, ZIP archives made
// by the real 7zG64.exe and read back by our own reader, and the new folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "archive/core/archive.h"
#include "shellext/shell_test_support.h"

#include <tlhelp32.h>
#include "support/scratch.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

// Fixture for choosing menu items: settings reset around each test, and recorded command lines
// taken away before it starts, so each test sees only the starts it caused.
class InvokeCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetShellSettings();
        TakeRecordedCommandLines(0, 0);
    }
    void TearDown() override { ResetShellSettings(); }

    std::wstring File(const std::wstring& relative, const std::string& bytes = "x") {
        std::wstring path = scratch.Wide(relative);
        WriteFile(path, bytes);
        return path;
    }
    std::wstring Folder(const std::wstring& relative) {
        std::wstring path = scratch.Wide(relative);
        fs::create_directories(fs::path(path));
        return path;
    }
    // The quoted path of the main program beside the extension plus one space: the start of every
    // expected command line.
    static std::wstring Main() { return L"\"" + ExtensionFolder() + L"Marlox.exe\" "; }

    test::ScratchFolder scratch;
};

TEST_F(InvokeCommand, ExtractCommandsStartTheMainProgramWithTheirSwitches) {
    std::wstring a = File(L"in\\a.zip");
    std::wstring b = File(L"in\\b c.rar");
    // The extract destination is the archives' folder spelled with a trailing backslash.
    std::wstring folder = scratch.Wide(L"in\\");
    SetShellSetting(L"bShell_Archive_ExtractSubFolder", 1);

    ShellMenu one({a});
    EXPECT_EQ(one.Invoke(L"여기에 풀기(&X)"), S_OK);
    EXPECT_EQ(one.Invoke(L"알아서 풀기(&Z)"), S_OK);
    EXPECT_EQ(one.Invoke(L"a\\에 풀기(&E)"), S_OK);
    EXPECT_EQ(one.Invoke(L"Marlox으로 열기(&S)"), S_OK);
    // The test double records in the order the programs ran; each start is awaited in turn.
    std::vector<std::wstring> lines = TakeRecordedCommandLines(4);
    // Sorting both lists compares which lines were recorded, whatever order they arrived in.
    std::sort(lines.begin(), lines.end());
    // The open command passes only the quoted archive, while each extract command ends with a
    // space after every archive.
    std::vector<std::wstring> expected{
        Main() + L"\"" + a + L"\"",
        Main() + L"/x /autodest \"" + folder + L"\" \"" + a + L"\" ",
        Main() + L"/x /d \"" + folder + L"\" \"" + a + L"\" ",
        Main() + L"/x /d \"" + folder + L"\" /filenamedest \"" + a + L"\" ",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    // Two archives chosen together give one start carrying both, not one start per archive.
    ShellMenu two({a, b});
    EXPECT_EQ(two.Invoke(L"각각 알아서 풀기(&Z)"), S_OK);
    EXPECT_EQ(TakeRecordedCommandLines(1),
              std::vector<std::wstring>{Main() + L"/x /autodest \"" + folder + L"\" \"" + a +
                                        L"\" \"" + b + L"\" "});
}

TEST_F(InvokeCommand, ArchivesDraggedIntoAnotherFolderAreExtractedThere) {
    std::wstring a = File(L"from\\a.zip");
    std::wstring target = Folder(L"to");
    // The third argument is the folder the archives were dropped into; /d then names it as given,
    // with no trailing backslash.
    ShellMenu drop({a}, L"", target);
    EXPECT_EQ(drop.Invoke(L"여기에 풀기(&X)"), S_OK);
    EXPECT_EQ(TakeRecordedCommandLines(1),
              std::vector<std::wstring>{Main() + L"/x /d \"" + target + L"\" \"" + a + L"\" "});
}

TEST_F(InvokeCommand, LongParameterStringsTravelInAFile) {
    std::vector<std::wstring> archives;
    // Twelve archives whose names alone exceed 80 characters make the parameter string at least
    // 1024 units, the length this test needs to see the file route taken.
    for (int i = 0; i < 12; ++i) {
        archives.push_back(
            File(L"many\\" + std::wstring(80, L'가') + std::to_wstring(i) + L".zip"));
    }
    std::wstring folder = scratch.Wide(L"many\\");
    std::wstring parameters = L"/x /d \"" + folder + L"\" ";
    for (const std::wstring& archive : archives) {
        parameters += L"\"" + archive + L"\" ";
    }
    ASSERT_GE(parameters.size(), 1024u);

    ShellMenu m(archives);
    EXPECT_EQ(m.Invoke(L"여기에 풀기(&X)"), S_OK);
    std::vector<std::wstring> lines = TakeRecordedCommandLines(1);
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring prefix = Main() + L"/fileparam \"";
    ASSERT_EQ(lines[0].compare(0, prefix.size(), prefix), 0);
    ASSERT_EQ(lines[0].back(), L'"');
    // Strips the prefix and the closing quote, leaving the path of the parameter file.
    std::wstring file = lines[0].substr(prefix.size(), lines[0].size() - prefix.size() - 1);
    // UTF-16LE, no byte-order mark, no terminator: exactly the parameter string.
    std::string bytes = ReadFile(file);
    // Two bytes per UTF-16 unit and nothing else: the file holds no byte-order mark and no
    // terminator.
    ASSERT_EQ(bytes.size(), parameters.size() * 2);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), parameters.size()),
              parameters);
    ::DeleteFileW(file.c_str());
}

TEST_F(InvokeCommand, LongDroppedNamesAreTakenWhole) {
    // A name past 260 characters: cut, it would lose its ".exe" and name another file.
    std::wstring longName = scratch.Wide(L"deep\\") + std::wstring(300, L'n') + L"\\setup.exe";
    // The long path is never created; the item is offered and run for the name alone.
    ShellMenu m({longName});
    EXPECT_EQ(m.Invoke(L"Marlox으로 열기(&S)"), S_OK);
    EXPECT_EQ(TakeRecordedCommandLines(1),
              std::vector<std::wstring>{Main() + L"\"" + longName + L"\""});
}

TEST_F(InvokeCommand, VerbsThatAreNoCommandsAreRefused) {
    ShellMenu m({File(L"a.zip")});
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof(info);
    info.lpVerb = "open";
    // A verb given as a string is refused even when it names a common verb.
    EXPECT_EQ(m.contextMenu->InvokeCommand(&info), E_INVALIDARG);
    // A verb string at an address whose bits 16 to 31 are zero is still a string, not offset 0.
    auto* page = static_cast<char*>(::VirtualAlloc(reinterpret_cast<void*>(0x300000000ull), 4096,
                                                   MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    // VirtualAlloc can fail at a fixed address; the check is then skipped.
    if (page != nullptr) {
        ASSERT_EQ((reinterpret_cast<UINT_PTR>(page) >> 16) & 0xFFFF, 0u);
        std::strcpy(page, "open");
        info.lpVerb = page;
        EXPECT_EQ(m.contextMenu->InvokeCommand(&info), E_INVALIDARG);
        ::VirtualFree(page, 0, MEM_RELEASE);
    }
    // Offset 3 is one past the zip's three items.
    EXPECT_EQ(m.InvokeOffset(3), E_INVALIDARG);
    // None of the refused requests may start the main program.
    EXPECT_TRUE(TakeRecordedCommandLines(1, 500).empty());
}

// Extracts archive with our own reader and compares every file with the original.
void ExpectArchiveHolds(const std::wstring& archive,
                        const std::vector<std::pair<std::wstring, std::string>>& files) {
    test::ScratchFolder out;
    CVekArchive reader;
    // This reader reports success from Open and ExtractSelection as 1; the error code is printed
    // on failure.
    ASSERT_EQ(reader.Open(archive.c_str(), nullptr), 1) << reader.GetLastErrorCode();
    ASSERT_EQ(reader.ExtractSelection(out.Wide().c_str()), 1);
    reader.Close();
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(ReadFile(out.Wide(name)), bytes) << std::string(name.begin(), name.end());
    }
}

// Deterministic bytes: the same seed and size always give the same content, and different seeds
// start from different states.
std::string Content(int seed, size_t size) {
    std::string bytes;
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    while (bytes.size() < size) {
        x = x * 1103515245u + 12345u;
        // About a third of the bytes come straight from the generator's bits; the rest are picked
        // from the first 12 bytes of the sample literal, whose index (x >> 20) % 12 stays inside
        // it.
        bytes += (x >> 24) % 3 == 0 ? static_cast<char>(x >> 16) : "가나다 text "[(x >> 20) % 12];
    }
    return bytes;
}

TEST_F(InvokeCommand, CompressWithTheRealSevenZipGui) {
    if (!HaveSevenZipGui()) {
        GTEST_SKIP() << "7zG64.exe was not built: no real compression program to run";
    }
    std::string notes = Content(1, 70000);
    std::string data = Content(2, 5000);
    std::vector<std::wstring> files{File(L"docs\\notes.txt", notes),
                                    File(L"docs\\데이터.bin", data)};
    ShellMenu m(files);
    ASSERT_EQ(m.Texts()[0], L"docs.zip으로 압축하기(&Q)");
    EXPECT_EQ(m.Invoke(L"docs.zip으로 압축하기(&Q)"), S_OK);
    // Invoke returns before compression ends, so the test waits for the compression program's
    // process to finish before reading the archive.
    ASSERT_TRUE(WaitForSevenZipGuiToEnd(120000));
    ExpectArchiveHolds(scratch.Wide(L"docs\\docs.zip"),
                       {{L"notes.txt", notes}, {L"데이터.bin", data}});
}

// An existing a.zip makes folder a's archive "a (2).zip" and leaves the old file as it was; each
// archive keeps its folder's name as the top entry.
TEST_F(InvokeCommand, CompressEachFolderBesideItself) {
    if (!HaveSevenZipGui()) {
        GTEST_SKIP() << "7zG64.exe was not built: no real compression program to run";
    }
    std::string one = Content(3, 3000);
    std::string two = Content(4, 4000);
    File(L"each\\a\\one.txt", one);
    File(L"each\\b\\sub\\two.txt", two);
    File(L"each\\a.zip", "taken");
    std::vector<std::wstring> folders{scratch.Wide(L"each\\a"), scratch.Wide(L"each\\b")};
    ShellMenu m(folders);
    EXPECT_EQ(m.Invoke(L"각각 폴더명으로 압축하기"), S_OK);
    // The worker compresses one folder after the other; wait for both archives and 7-Zip's end.
    ULONGLONG end = ::GetTickCount64() + 120000;
    // Polls every 200 ms until both archives exist or 120 s pass.
    while ((!fs::exists(fs::path(scratch.Wide(L"each\\b.zip"))) ||
            !fs::exists(fs::path(scratch.Wide(L"each\\a (2).zip")))) &&
           ::GetTickCount64() < end) {
        ::Sleep(200);
    }
    ASSERT_TRUE(WaitForSevenZipGuiToEnd(120000));
    EXPECT_EQ(ReadFile(scratch.Wide(L"each\\a.zip")), "taken");
    ExpectArchiveHolds(scratch.Wide(L"each\\a (2).zip"), {{L"a\\one.txt", one}});
    ExpectArchiveHolds(scratch.Wide(L"each\\b.zip"), {{L"b\\sub\\two.txt", two}});
}

// Carries the process ids into the EnumWindows callback and the found window back out, through its
// LPARAM.
struct DialogSearch {
    std::vector<DWORD> processes;
    HWND dialog = nullptr;
};

// The 7-Zip dialog: a visible top-level window of a 7zG64.exe process with an OK button.
HWND FindSevenZipDialog() {
    DialogSearch search;
    // Collects the id of every running 7zG64.exe, with the name compared without regard to case.
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (::lstrcmpiW(entry.szExeFile, L"7zG64.exe") == 0) {
            search.processes.push_back(entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<DialogSearch*>(parameter);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (std::find(s->processes.begin(), s->processes.end(), process) !=
                    s->processes.end() &&
                ::IsWindowVisible(window) && ::GetDlgItem(window, IDOK) != nullptr) {
                s->dialog = window;
                // Returning FALSE stops the enumeration at the first matching window.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.dialog;
}

TEST_F(InvokeCommand, SevenZipDialogOpensForTheSelection) {
    if (!HaveSevenZipGui()) {
        GTEST_SKIP() << "7zG64.exe was not built: no real compression program to run";
    }
    std::wstring file = File(L"dlg\\notes.txt", Content(5, 2000));
    ShellMenu m({file});
    // InvokeCommand returns once 7-Zip has taken the list; its dialog then waits for the user.
    EXPECT_EQ(m.Invoke(L"7Zip으로 압축하기(&7)"), S_OK);
    HWND dialog = nullptr;
    // Polls every 200 ms, for up to 60 s, until the dialog shows.
    for (ULONGLONG end = ::GetTickCount64() + 60000; dialog == nullptr && ::GetTickCount64() < end;
         ::Sleep(200)) {
        dialog = FindSevenZipDialog();
    }
    ASSERT_NE(dialog, nullptr) << "7-Zip's dialog did not appear";
    wchar_t title[256] = {};
    ::GetWindowTextW(dialog, title, 256);
    EXPECT_STREQ(title, L"Add to Archive");
    // The user cancels: 7-Zip ends and makes no archive.
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
    ASSERT_TRUE(WaitForSevenZipGuiToEnd(60000));
    EXPECT_FALSE(fs::exists(fs::path(scratch.Wide(L"dlg\\notes.zip"))));
}

// A site that is no shell browser: the folder is made, the rename steps stop at the first ask.
class CBareSite : public IUnknown {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

TEST_F(InvokeCommand, NewFolderOnTheBackground) {
    std::wstring folder = Folder(L"bg");
    {
        // Without a site the command still succeeds but makes no folder.
        ShellMenu noSite({}, folder);
        EXPECT_EQ(noSite.Invoke(L"새 폴더(&N)"), S_OK);
        EXPECT_FALSE(fs::exists(fs::path(folder + L"\\새 폴더")));
    }
    CBareSite site;
    // The second run finds the first folder already there and takes the " (2)" name.
    for (const wchar_t* expected : {L"\\새 폴더", L"\\새 폴더 (2)"}) {
        ShellMenu m({}, folder);
        IObjectWithSite* withSite = nullptr;
        ASSERT_EQ(
            m.contextMenu->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)),
            S_OK);
        EXPECT_EQ(withSite->SetSite(&site), S_OK);
        EXPECT_EQ(m.Invoke(L"새 폴더(&N)"), S_OK);
        // The site is cleared before the menu goes away, so the extension keeps no pointer to the
        // stack object.
        withSite->SetSite(nullptr);
        withSite->Release();
        EXPECT_TRUE(fs::is_directory(fs::path(folder + expected)));
    }
}

}  // namespace
