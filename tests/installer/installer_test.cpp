// The setup program as a user and an administrator meet it, in a Wine prefix made for this run
// alone (tests/installer/run_installer_tests.sh): installed silently, its files, uninstall entry,
// Explorer extension, file types and Start menu shortcut read back from the disk and the 64-bit
// registry; the installed program extracting a real archive; installed again over itself; and
// removed again, leaving nothing of ours and the other programs' file types as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/logic/build_info.h"
#include "app/logic/file_associations.h"
#include "app/win32/association_test_support.h"
#include "support/manifest.h"
#include "support/process.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using assoctest::kMachineRoot;
using assoctest::kRoots;
using assoctest::kUserRoot;
using assoctest::Value;

const wchar_t* const kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Marlox";
const wchar_t* const kClassKey = L"CLSID\\{5397C38F-7884-46C5-B635-69B2177E02C4}";
const wchar_t* const kHandlerParents[] = {
    L"*\\ShellEx\\ContextMenuHandlers",      L"Directory\\ShellEx\\ContextMenuHandlers",
    L"Directory\\ShellEx\\DragDropHandlers", L"Drive\\ShellEx\\ContextMenuHandlers",
    L"Drive\\ShellEx\\DragDropHandlers",     L"Directory\\Background\\ShellEx\\ContextMenuHandlers",
};
// HKEY_LOCAL_MACHINE as a 64-bit program sees it (the uninstall entry lives there).
const assoctest::SRoot kMachine = {HKEY_LOCAL_MACHINE, L"", L"HKLM"};

std::wstring WindowsPath(std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    while (!path.empty() && path.back() == L'\\') {
        path.pop_back();
    }
    return path;
}

const std::wstring kSetup = WindowsPath(MARLOX_SETUP);
// The build's install folder: what the setup must put in place, file for file.
const std::wstring kBuilt = WindowsPath(MARLOX_BIN_FOLDER);

std::wstring Environment(const wchar_t* name) {
    wchar_t text[1024] = {};
    DWORD length = ::GetEnvironmentVariableW(name, text, 1024);
    return length > 0 && length < 1024 ? WindowsPath(text) : std::wstring();
}

std::string Utf8(const std::wstring& text) {
    return fs::path(text).u8string();
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    std::wstring result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        result = path;
    }
    ::CoTaskMemFree(path);
    return result;
}

// How long a run of the setup, its uninstaller or the program may take.
constexpr DWORD kProgramTimeoutMs = 120000;

// Starts a program and waits for it, within a bound; the exit code, or -1 when it did not start
// or end in time (then it is ended).
int Run(const std::wstring& program, const std::wstring& arguments, DWORD* processId = nullptr) {
    test::CStartedProcess started(program, arguments);
    if (processId != nullptr) {
        *processId = started.Id();
    }
    return started.Wait(kProgramTimeoutMs);
}

// The setup program's /D= takes the rest of the command line as the folder, unquoted.
int Install(const std::wstring& folder = std::wstring()) {
    return Run(kSetup, folder.empty() ? L"/S" : L"/S /D=" + folder);
}

// Splits a command of the uninstall entry into the quoted program and the rest.
bool SplitCommand(const std::wstring& command, std::wstring* program, std::wstring* arguments) {
    size_t close = command.find(L'"', 1);
    if (command.size() < 2 || command[0] != L'"' || close == std::wstring::npos) {
        ADD_FAILURE() << "uninstall command: " << Utf8(command);
        return false;
    }
    *program = command.substr(1, close - 1);
    *arguments = command.substr(close + 1);
    return true;
}

// Runs a command of the uninstall entry (the quiet one unless told), as Settings > Apps and
// deployment tools do. The uninstaller copies itself away so that it can delete its own file,
// starts the copy and ends at once: the removal is over when that copy has ended. drive plays
// the user's part meanwhile. The copy's exit code.
int Uninstall(const wchar_t* command = L"QuietUninstallString",
              const std::function<void()>& drive = nullptr) {
    std::wstring program;
    std::wstring arguments;
    if (!SplitCommand(Value(kMachine, kUninstallKey, command), &program, &arguments)) {
        return -1;
    }
    DWORD parent = 0;
    if (Run(program, arguments, &parent) != 0) {
        return -1;
    }
    HANDLE child = nullptr;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && child == nullptr;
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent) {
            child =
                ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                              FALSE, entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    if (child == nullptr) {
        ADD_FAILURE() << "the uninstaller's copy was not found";
        return -1;
    }
    if (drive) {
        drive();
    }
    DWORD code = static_cast<DWORD>(-1);
    if (::WaitForSingleObject(child, 120000) == WAIT_OBJECT_0) {
        ::GetExitCodeProcess(child, &code);
    } else {
        ADD_FAILURE() << "the uninstaller did not end";
        ::TerminateProcess(child, 99);
    }
    ::CloseHandle(child);
    return static_cast<int>(code);
}

bool KeyExistsIn(REGSAM view, HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

DWORD DwordValue(const assoctest::SRoot& root, const std::wstring& key, const wchar_t* name) {
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof(value);
    ::RegGetValueW(root.key, (root.prefix + key).c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size);
    return value;
}

// The files below a folder, relative, with '/'.
std::set<std::string> Files(const fs::path& folder) {
    std::set<std::string> files;
    for (const std::string& name : test::ListTree(folder)) {
        if (name.back() != '/') {
            files.insert(name);
        }
    }
    return files;
}

// Every file of the build's install folder is in folder with the same content, and nothing else
// but the uninstaller.
void ExpectFilesInPlace(const std::wstring& folder) {
    std::set<std::string> expected = Files(fs::path(kBuilt));
    ASSERT_TRUE(expected.count("Marlox.exe"));
    expected.insert("Uninstall.exe");
    EXPECT_EQ(Files(fs::path(folder)), expected);
    for (const std::string& name : Files(fs::path(kBuilt))) {
        EXPECT_TRUE(test::ReadFileBytes(fs::path(kBuilt) / fs::u8path(name)) ==
                    test::ReadFileBytes(fs::path(folder) / fs::u8path(name)))
            << name;
    }
}

void ExpectUninstallEntry(const std::wstring& folder) {
    EXPECT_EQ(Value(kMachine, kUninstallKey, L"DisplayName"), L"Marlox");
    EXPECT_EQ(Value(kMachine, kUninstallKey, L"DisplayVersion"), GetBuildNumber(kBuilt + L"\\"));
    EXPECT_EQ(Value(kMachine, kUninstallKey, L"Publisher"), L"Marlox 개발자");
    EXPECT_EQ(Value(kMachine, kUninstallKey, L"DisplayIcon"), folder + L"\\Marlox.exe,0");
    EXPECT_EQ(Value(kMachine, kUninstallKey, L"InstallLocation"), folder);
    EXPECT_EQ(Value(kMachine, kUninstallKey, L"UninstallString"),
              L"\"" + folder + L"\\Uninstall.exe\"");
    EXPECT_EQ(Value(kMachine, kUninstallKey, L"QuietUninstallString"),
              L"\"" + folder + L"\\Uninstall.exe\" /S");
    EXPECT_EQ(DwordValue(kMachine, kUninstallKey, L"NoModify"), 1u);
    EXPECT_EQ(DwordValue(kMachine, kUninstallKey, L"NoRepair"), 1u);
    // Kilobytes, as Settings > Apps reads it.
    uintmax_t bytes = 0;
    for (const std::string& name : Files(fs::path(folder))) {
        bytes += fs::file_size(fs::path(folder) / fs::u8path(name));
    }
    DWORD size = DwordValue(kMachine, kUninstallKey, L"EstimatedSize");
    EXPECT_GE(size, bytes / 1024);
    EXPECT_LE(size, bytes / 1024 + 64);
    // A 64-bit program's entry, where 64-bit Windows looks for it, not in the 32-bit view.
    EXPECT_FALSE(KeyExistsIn(KEY_WOW64_32KEY, HKEY_LOCAL_MACHINE, kUninstallKey));
}

// The keys Tethra64.exe /s writes for the extension in folder.
void ExpectExtensionRegistered(const std::wstring& folder) {
    EXPECT_EQ(Value(kMachineRoot, kClassKey), L"CMXContext Class");
    EXPECT_EQ(Value(kMachineRoot, std::wstring(kClassKey) + L"\\InprocServer32"),
              folder + L"\\MXShell64.dll");
    EXPECT_EQ(Value(kMachineRoot, std::wstring(kClassKey) + L"\\InprocServer32", L"ThreadingModel"),
              L"Apartment");
    for (const wchar_t* parent : kHandlerParents) {
        EXPECT_EQ(Value(kMachineRoot, std::wstring(parent) + L"\\MXContext"),
                  L"{5397C38F-7884-46C5-B635-69B2177E02C4}")
            << Utf8(parent);
    }
}

void ExpectExtensionGone() {
    EXPECT_FALSE(assoctest::KeyExists(kMachineRoot, kClassKey));
    for (const wchar_t* parent : kHandlerParents) {
        EXPECT_FALSE(assoctest::KeyExists(kMachineRoot, std::wstring(parent) + L"\\MXContext"))
            << Utf8(parent);
    }
}

// Another program's file types, there before Marlox: .zip machine-wide, .cab for the user.
void WriteOtherProgramsTypes() {
    assoctest::SetValue(kMachineRoot, L".zip", L"", L"OtherApp.zip");
    assoctest::SetValue(kMachineRoot, L"OtherApp.zip\\Shell\\Open\\Command", L"",
                        L"\"C:\\Other\\other.exe\" \"%1\"");
    assoctest::SetValue(kUserRoot, L".cab", L"", L"CabFolder");
}

void ExpectOtherProgramsTypes() {
    EXPECT_EQ(Value(kMachineRoot, L".zip"), L"OtherApp.zip");
    EXPECT_EQ(Value(kMachineRoot, L"OtherApp.zip\\Shell\\Open\\Command"),
              L"\"C:\\Other\\other.exe\" \"%1\"");
    EXPECT_EQ(Value(kUserRoot, L".cab"), L"CabFolder");
    for (const assoctest::SRoot* root : kRoots) {
        for (const wchar_t* ext : {L".zip", L".cab"}) {
            EXPECT_EQ(Value(*root, ext, L"Marlox_bak"), L"<none>") << Utf8(ext);
        }
    }
}

// The extensions nobody had open with the installed program under both roots.
void ExpectUnclaimedTypesOurs(const std::wstring& folder) {
    for (const SAssocRow& row : kAssocRows) {
        const std::wstring ext = row.extension;
        if (ext == L".zip" || ext == L".cab") {
            continue;
        }
        const std::wstring id = L"Marlox" + ext;
        for (const assoctest::SRoot* root : kRoots) {
            SCOPED_TRACE(Utf8(std::wstring(root->name) + L"\\" + ext));
            EXPECT_EQ(Value(*root, ext), id);
            EXPECT_EQ(Value(*root, id + L"\\Shell\\Open\\Command"),
                      L"\"" + folder + L"\\Marlox.exe\" \"%1\"");
            EXPECT_EQ(Value(*root, id + L"\\DefaultIcon"), folder + L"\\Glyphset64.dll,0");
        }
    }
}

void ExpectNoTypeOurs() {
    for (const SAssocRow& row : kAssocRows) {
        const std::wstring ext = row.extension;
        for (const assoctest::SRoot* root : kRoots) {
            SCOPED_TRACE(Utf8(std::wstring(root->name) + L"\\" + ext));
            EXPECT_EQ(Value(*root, ext).rfind(L"Marlox", 0), std::wstring::npos);
            EXPECT_EQ(Value(*root, ext, L"Marlox_bak"), L"<none>");
            EXPECT_FALSE(assoctest::KeyExists(*root, L"Marlox" + ext));
        }
    }
}

const std::wstring kShortcut = KnownFolder(FOLDERID_CommonPrograms) + L"\\Marlox.lnk";

std::wstring ShortcutTarget(const std::wstring& link) {
    std::wstring target;
    IShellLinkW* shellLink = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&shellLink)))) {
        return target;
    }
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_PPV_ARGS(&file)))) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
            SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0))) {
            target = path;
        }
        file->Release();
    }
    shellLink->Release();
    return target;
}

// The program in folder extracts a real ALZ archive (Korean names, folders) with Explorer's
// command line into a new folder.
void ExpectExtracts(const std::wstring& folder) {
    test::ScratchFolder scratch;
    const std::wstring target = scratch.Wide(L"풀린 파일");
    ::CreateDirectoryW(target.c_str(), nullptr);
    const wchar_t* sample = L"alkegi_deflate_low_10files_korean_dirs.alz";
    EXPECT_EQ(
        Run(folder + L"\\Marlox.exe", L"/x /d \"" + target + L"\" \"" +
                                          test::Sample(std::wstring(L"alz\\") + sample) + L"\""),
        0);
    EXPECT_EQ(test::CompareWithManifest(scratch.Native(L"풀린 파일"),
                                        test::ReadManifest(L"alz").at(Utf8(sample))),
              "");
}

// The renames and deletions waiting for the next start (PendingFileRenameOperations): pairs of
// source and target, the target empty for a deletion and marked with '!' when it may be replaced.
struct SPendingRename {
    std::wstring source;
    std::wstring target;
};

std::vector<SPendingRename> PendingRenames() {
    std::vector<SPendingRename> renames;
    DWORD size = 0;
    const wchar_t* key = L"System\\CurrentControlSet\\Control\\Session Manager";
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ,
                       nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return renames;
    }
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    ::RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ,
                   nullptr, text.data(), &size);
    std::vector<std::wstring> strings;
    for (size_t start = 0; start < size / sizeof(wchar_t);) {
        size_t end = text.find(L'\0', start);
        strings.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i + 1 < strings.size() && !strings[i].empty(); i += 2) {
        renames.push_back({strings[i], strings[i + 1]});
    }
    return renames;
}

// Two paths alike, the NT prefix and the replace mark of a pending rename left out.
std::wstring Plain(std::wstring path) {
    if (path.rfind(L"!", 0) == 0) {
        path.erase(0, 1);
    }
    if (path.rfind(L"\\??\\", 0) == 0) {
        path.erase(0, 4);
    }
    return path;
}

bool SamePath(std::wstring a, std::wstring b) {
    for (std::wstring* text : {&a, &b}) {
        *text = Plain(*text);
        std::transform(text->begin(), text->end(), text->begin(), ::towlower);
    }
    return a == b;
}

// The user's side of the setup's and the uninstaller's wizards: their windows found by title,
// their controls by text, their buttons pressed as clicks would press them.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 60000) {
    DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > timeoutMs) {
            return false;
        }
        ::Sleep(50);
    }
    return true;
}

std::wstring Text(HWND window) {
    wchar_t text[4096] = {};
    DWORD_PTR length = 0;
    // Another process's window: WM_GETTEXT, bounded, in case it hangs.
    ::SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 5000, &length);
    return text;
}

// A visible top-level window with this title; null when none appeared in time.
HWND WaitForTopWindow(const std::wstring& title) {
    struct SFind {
        const std::wstring* title;
        HWND found;
    } find = {&title, nullptr};
    WaitUntil([&] {
        ::EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* f = reinterpret_cast<SFind*>(param);
                if (::IsWindowVisible(window) && Text(window) == *f->title) {
                    f->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&find));
        return find.found != nullptr;
    });
    return find.found;
}

// A visible control anywhere below parent whose class begins with className and whose text
// begins with text.
HWND FindControl(HWND parent, const std::wstring& className, const std::wstring& text) {
    struct SFind {
        const std::wstring* className;
        const std::wstring* text;
        HWND found;
    } find = {&className, &text, nullptr};
    ::EnumChildWindows(
        parent,
        [](HWND window, LPARAM param) -> BOOL {
            auto* f = reinterpret_cast<SFind*>(param);
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (::IsWindowVisible(window) && std::wstring(name).rfind(*f->className, 0) == 0 &&
                Text(window).rfind(*f->text, 0) == 0) {
                f->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

HWND WaitForControl(HWND parent, const std::wstring& className, const std::wstring& text) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindControl(parent, className, text)) != nullptr; });
    return found;
}

// The wizard's forward button (1) once it carries label and can be pressed, pressed.
bool PressForward(HWND wizard, const std::wstring& label) {
    HWND button = ::GetDlgItem(wizard, IDOK);
    if (!WaitUntil([&] { return ::IsWindowEnabled(button) && Text(button) == label; })) {
        ADD_FAILURE() << "no button " << Utf8(label) << "; it says " << Utf8(Text(button));
        return false;
    }
    ::PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    return true;
}

class InstallerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { ::CoUninitialize(); }
};

TEST_F(InstallerTest, TheZipHoldsTheInstallFolderAndItsProgramRunsFromAnyFolder) {
    const std::wstring unzipped = Environment(L"MARLOX_UNZIPPED");
    ASSERT_FALSE(unzipped.empty()) << "run by tests/installer/run_installer_tests.sh";
    EXPECT_EQ(test::CompareTrees(fs::path(kBuilt), fs::path(unzipped)), "");
    ExpectExtracts(unzipped);
    // Nothing registered by running it.
    EXPECT_FALSE(assoctest::KeyExists(kMachineRoot, kClassKey));
    ExpectNoTypeOurs();
}

// Into a folder named in Korean with a blank: every path the setup writes into the registry and
// hands to the programs it starts must survive both.
TEST_F(InstallerTest, SilentInstallReinstallAndUninstall) {
    const std::wstring folder = KnownFolder(FOLDERID_ProgramFiles) + L"\\마록스 Marlox";
    WriteOtherProgramsTypes();

    ASSERT_EQ(Install(folder), 0);
    ExpectFilesInPlace(folder);
    ExpectUninstallEntry(folder);
    ExpectExtensionRegistered(folder);
    ExpectUnclaimedTypesOurs(folder);
    ExpectOtherProgramsTypes();
    EXPECT_TRUE(SamePath(ShortcutTarget(kShortcut), folder + L"\\Marlox.exe"));
    ExpectExtracts(folder);

    // The user's settings, and a file of an older installation: installing again, without a
    // folder, goes to the same place, replaces the file and keeps the settings.
    const DWORD off = 0;
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox",
                                L"bShell_Archive_ExtractHere", REG_DWORD, &off, sizeof(off)),
              ERROR_SUCCESS);
    test::WriteFileBytes(fs::path(folder + L"\\Korean.ini"), "older");
    ASSERT_EQ(Install(), 0);
    ExpectFilesInPlace(folder);
    ExpectUninstallEntry(folder);
    ExpectExtensionRegistered(folder);
    EXPECT_EQ(assoctest::ReadSetting(L"bShell_Archive_ExtractHere"), 0u);

    // A file of the user's in the install folder stays; everything of ours goes.
    test::WriteFileBytes(fs::path(folder + L"\\메모.txt"), "mine");
    ASSERT_EQ(Uninstall(), 0);
    EXPECT_EQ(Files(fs::path(folder)), std::set<std::string>{Utf8(L"메모.txt")});
    EXPECT_FALSE(assoctest::KeyExists(kMachine, kUninstallKey));
    ExpectExtensionGone();
    ExpectNoTypeOurs();
    ExpectOtherProgramsTypes();
    EXPECT_FALSE(fs::exists(fs::path(kShortcut)));
    // A silent uninstallation never asks, and keeps the settings.
    EXPECT_EQ(assoctest::ReadSetting(L"bShell_Archive_ExtractHere"), 0u);
    fs::remove_all(fs::path(folder));
}

// The wizards a user clicks through: the licence page shows our notices, the settings dialog
// comes up for the user to choose the file types, "run Marlox" can be left out; the uninstaller
// removes the user's settings when the box is ticked.
TEST_F(InstallerTest, TheWizardsAskTheUser) {
    WriteOtherProgramsTypes();
    const DWORD off = 0;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox", L"bShell_Archive_ExtractHere",
                      REG_DWORD, &off, sizeof(off));
    test::CStartedProcess setup(kSetup, L"");
    ASSERT_TRUE(setup.Started());
    HWND wizard = WaitForTopWindow(L"Marlox 설치");
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(PressForward(wizard, L"다음 >"));  // welcome
    HWND licence = WaitForControl(wizard, L"RichEdit", L"");
    ASSERT_NE(licence, nullptr);
    EXPECT_TRUE(WaitUntil(
        [&] { return Text(licence).find(L"Marlox 저작권 정보") != std::wstring::npos; }, 10000))
        << Utf8(Text(licence).substr(0, 80));
    ASSERT_TRUE(PressForward(wizard, L"동의함"));
    ASSERT_TRUE(PressForward(wizard, L"설치"));  // the proposed folder
    // The file types: the user takes the settings dialog's proposal.
    HWND settings = WaitForTopWindow(L"환경 설정");
    ASSERT_NE(settings, nullptr);
    ::PostMessageW(settings, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(settings, IDOK)));
    // The finish page follows by itself.
    HWND run = WaitForControl(wizard, L"Button", L"Marlox 실행");
    ASSERT_NE(run, nullptr);
    ::SendMessageW(run, BM_CLICK, 0, 0);
    ASSERT_EQ(::SendMessageW(run, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    ASSERT_TRUE(PressForward(wizard, L"마침"));
    ASSERT_EQ(setup.Wait(kProgramTimeoutMs), 0);

    const std::wstring folder = KnownFolder(FOLDERID_ProgramFiles) + L"\\Marlox";
    ExpectFilesInPlace(folder);
    ExpectExtensionRegistered(folder);
    // Every type, the other program's too, which is kept to be given back.
    for (const SAssocRow& row : kAssocRows) {
        EXPECT_EQ(Value(kMachineRoot, row.extension), L"Marlox" + std::wstring(row.extension));
    }
    EXPECT_EQ(Value(kMachineRoot, L".zip", L"Marlox_bak"), L"OtherApp.zip");

    int uninstalled = Uninstall(L"UninstallString", [] {
        HWND wizard = WaitForTopWindow(L"Marlox 제거");
        ASSERT_NE(wizard, nullptr);
        HWND box = WaitForControl(wizard, L"Button", L"내 설정도 지우기");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(::SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        ::SendMessageW(box, BM_CLICK, 0, 0);
        ASSERT_TRUE(PressForward(wizard, L"제거(&U)"));
        ASSERT_TRUE(PressForward(wizard, L"마침"));
    });
    EXPECT_EQ(uninstalled, 0);
    EXPECT_FALSE(fs::exists(fs::path(folder)));
    ExpectExtensionGone();
    ExpectNoTypeOurs();
    ExpectOtherProgramsTypes();
    EXPECT_EQ(assoctest::ReadSetting(L"bShell_Archive_ExtractHere"), 0xFFFFFFFFu);
    EXPECT_FALSE(assoctest::KeyExists({HKEY_CURRENT_USER, L"", L"HKCU"}, L"SOFTWARE\\Marlox"));
}

// Without a folder the setup goes to the 64-bit Program Files. An extension that cannot
// unregister itself any more (its DLL damaged) leaves no keys behind either.
TEST_F(InstallerTest, DefaultFolderAndAnExtensionThatCannotUnregisterItself) {
    ASSERT_EQ(Install(), 0);
    const std::wstring folder = KnownFolder(FOLDERID_ProgramFiles) + L"\\Marlox";
    EXPECT_EQ(Value(kMachine, kUninstallKey, L"InstallLocation"), folder);
    ExpectFilesInPlace(folder);
    ExpectExtensionRegistered(folder);

    test::WriteFileBytes(fs::path(folder + L"\\MXShell64.dll"), "not a DLL");
    ASSERT_EQ(Uninstall(), 0);
    ExpectExtensionGone();
    EXPECT_FALSE(fs::exists(fs::path(folder)));
    EXPECT_FALSE(assoctest::KeyExists(kMachine, kUninstallKey));
}

// Explorer keeps the extension loaded: installing over it or removing it cannot touch the DLL
// now, so the DLL is replaced or deleted when Windows starts again, and a silent run says so
// with exit code 3010.
TEST_F(InstallerTest, AnExtensionInUseIsReplacedAndRemovedAtTheNextStart) {
    ASSERT_EQ(Install(), 0);
    const std::wstring folder = KnownFolder(FOLDERID_ProgramFiles) + L"\\Marlox";
    const std::wstring dll = folder + L"\\MXShell64.dll";
    HMODULE held = ::LoadLibraryW(dll.c_str());
    ASSERT_NE(held, nullptr);

    EXPECT_EQ(Install(), 3010);
    // The new DLL waits whole beside the old one, to replace it.
    auto replaces = [&](const SPendingRename& rename) { return SamePath(rename.target, dll); };
    std::vector<SPendingRename> pending = PendingRenames();
    auto replacement = std::find_if(pending.begin(), pending.end(), replaces);
    ASSERT_NE(replacement, pending.end());
    EXPECT_EQ(replacement->target.rfind(L"!", 0), 0u) << "not marked to replace";
    EXPECT_TRUE(test::ReadFileBytes(fs::path(Plain(replacement->source))) ==
                test::ReadFileBytes(fs::path(kBuilt + L"\\MXShell64.dll")));
    ExpectExtensionRegistered(folder);

    EXPECT_EQ(Uninstall(), 3010);
    // Deleted after that replacement.
    pending = PendingRenames();
    replacement = std::find_if(pending.begin(), pending.end(), replaces);
    ASSERT_NE(replacement, pending.end());
    EXPECT_NE(std::find_if(replacement, pending.end(),
                           [&](const SPendingRename& rename) {
                               return SamePath(rename.source, dll) && rename.target.empty();
                           }),
              pending.end());
    ExpectExtensionGone();
    EXPECT_FALSE(assoctest::KeyExists(kMachine, kUninstallKey));
    // Only what is in use is left for the next start.
    std::set<std::string> left = Files(fs::path(folder));
    left.erase("MXShell64.dll");
    EXPECT_EQ(left.size(), 1u);  // the new DLL under its temporary name
    ::FreeLibrary(held);
}

}  // namespace
