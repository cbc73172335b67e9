/*
 * Test support for the shell extension, built around one gtest global environment that copies the
 * DLL and its helper programs into a fresh temporary folder, registers it, and undoes all of that
 * after the last test. Every helper that names a file or program builds its path from g_folder, so
 * they only work between SetUp and TearDown. ShellMenu drives the extension through COM the way
 * Explorer does: Initialize with a folder pidl and an optional CF_HDROP data object, then
 * QueryContextMenu, then InvokeCommand by offset. Registry helpers read what registration wrote
 * and set or remove the extension's HKCU settings.
 */
#include "shellext/shell_test_support.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>

#include "shellext/one_format_data.h"

namespace shelltest {

namespace fs = std::filesystem;

const CLSID kClsid = {0x5397C38F, 0x7884, 0x46C5, {0xB6, 0x35, 0x69, 0xB2, 0x17, 0x7E, 0x02, 0xC4}};
const wchar_t kClsidText[] = L"{5397C38F-7884-46C5-B635-69B2177E02C4}";

namespace {

// Always ends with a backslash once SetUp has run, so callers append file names to it directly.
std::wstring g_folder;

// Installs the extension into a folder whose name has a blank and Korean text (command lines
// must quote it), registers it with Tethra64.exe as a user would, and takes it away at the end.
class ExtensionEnvironment : public ::testing::Environment {
  public:
    // The apartment-threaded COM initialization here lasts for the whole test program, and the
    // CoCreateInstance calls in ShellMenu depend on it.
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The process id keeps two test runs at the same time from sharing a folder.
        fs::path folder =
            fs::temp_directory_path() / (L"셸 확장 " + std::to_wstring(::GetCurrentProcessId()));
        std::error_code ignored;
        // Clears anything left by an earlier run that reused the same id; errors are ignored
        // because the folder usually does not exist.
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        g_folder = Backslashes(folder.wstring());
        if (g_folder.back() != L'\\') {
            g_folder += L'\\';
        }
        // The archiver helpers are copied only when they were built; HaveSevenZipGui reports the
        // result, and tests that need them check it.
        fs::path bin = Backslashes(MARLOX_BIN_FOLDER);
        fs::copy_file(Backslashes(MARLOX_SHELLEXT_DLL), folder / L"MXShell64.dll");
        fs::copy_file(Backslashes(MARLOX_RECORDER_EXE), folder / L"Marlox.exe");
        for (const wchar_t* name : {L"7zG64.exe", L"7z.dll"}) {
            if (fs::exists(bin / name)) {
                fs::copy_file(bin / name, folder / name);
            }
        }
        if (!HaveSevenZipGui()) {
            std::printf("NOTE: 7zG64.exe was not built; the compress tests are skipped\n");
        }
        // Registration runs through the command-line tool, silently, with the DLL path quoted
        // because the folder name has a blank. A nonzero exit code aborts the environment setup.
        ASSERT_EQ(RunTethraProcess(L"/s \"" + ExtensionDll() + L"\""), 0);
        // Proves the registration wrote the class key, not just that the tool returned 0.
        ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClsidText));
    }

    // Unregistration comes first, while the DLL is still in the folder; the settings are removed
    // after it.
    void TearDown() override {
        RunTethraProcess(L"/u /s \"" + ExtensionDll() + L"\"");
        RemoveShellSettings();
        ::CoFreeUnusedLibraries();
        ::CoUninitialize();
        std::error_code ignored;
        // Errors are ignored, so a file still held open does not fail the teardown.
        fs::remove_all(fs::path(g_folder), ignored);
    }
};

// Registering at static initialization makes the environment run before any test; gtest owns and
// deletes the object.
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new ExtensionEnvironment);

// An empty path gives a null pidl, which Initialize receives as "no folder".
PIDLIST_ABSOLUTE IdListOf(const std::wstring& path) {
    return path.empty() ? nullptr : ::ILCreateFromPathW(path.c_str());
}

}  // namespace

// WriteFile creates any missing parent folders, so relative may name nested subfolders.
std::wstring SelectionFolder::File(const std::wstring& relative, const std::string& bytes) {
    std::wstring path = scratch.Wide(relative);
    WriteFile(path, bytes);
    return path;
}

std::wstring SelectionFolder::Folder(const std::wstring& relative) {
    std::wstring path = scratch.Wide(relative);
    fs::create_directories(fs::path(path));
    return path;
}

const std::wstring& ExtensionFolder() {
    return g_folder;
}

std::wstring ExtensionDll() {
    return g_folder + L"MXShell64.dll";
}

bool HaveSevenZipGui() {
    return fs::exists(fs::path(g_folder) / L"7zG64.exe");
}

// Waits with RunProgram's default time limit; -1 means the tool did not start or did not end in
// time.
int RunTethraProcess(const std::wstring& arguments) {
    return test::RunProgram(Backslashes(MARLOX_TETHRA_EXE), arguments);
}

// Opened for reading only, just to test for existence; the handle is closed at once.
bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(handle);
    return true;
}

// The byte count leaves out the last wchar_t, so the zero-filled buffer always stays terminated.
// RRF_RT_REG_SZ accepts only REG_SZ values, so a value of another type reads as missing.
std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* name, bool* found) {
    wchar_t buffer[2048] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    bool ok = ::RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) ==
              ERROR_SUCCESS;
    if (found != nullptr) {
        *found = ok;
    }
    return ok ? std::wstring(buffer) : std::wstring();
}

void SetShellSetting(const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    // On failure the ASSERT returns from this function only; the calling test continues with a
    // recorded failure.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox", 0, nullptr, 0, KEY_WRITE,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    ::RegCloseKey(key);
}

void ResetShellSettings() {
    // The extension keeps a value it cannot read as it was, so the defaults are written out.
    const std::pair<const wchar_t*, DWORD> defaults[] = {{L"bShell_Archive_ExtractHere", 1},
                                                         {L"bShell_Archive_ExtractAuto", 1},
                                                         {L"bShell_Archive_ExtractSubFolder", 0},
                                                         {L"bShell_Archive_OpenMarlox", 1},
                                                         {L"bShell_Archive_Zip", 1},
                                                         {L"bShell_Archive_MultiFolder", 1},
                                                         {L"bShell_Archive_7ZipUI", 1},
                                                         {L"bShell_Folder_NewFolder", 1},
                                                         {L"bShell_Folder_OpenCmd", 0},
                                                         {L"bShell_ShowSubmenu", 0},
                                                         {L"bShell_HideIcon", 0}};
    for (const auto& [name, value] : defaults) {
        SetShellSetting(name, value);
    }
}

// A missing key means there is nothing to remove; deleting a value that is absent just fails
// quietly.
void RemoveShellSettings() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox", 0, KEY_READ | KEY_WRITE, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    for (const wchar_t* name :
         {L"bShell_Archive_ExtractHere", L"bShell_Archive_ExtractAuto",
          L"bShell_Archive_ExtractSubFolder", L"bShell_Archive_OpenMarlox", L"bShell_Archive_Zip",
          L"bShell_Archive_MultiFolder", L"bShell_Archive_7ZipUI", L"bShell_Folder_NewFolder",
          L"bShell_Folder_OpenCmd", L"bShell_ShowSubmenu", L"bShell_HideIcon"}) {
        ::RegDeleteValueW(key, name);
    }
    ::RegCloseKey(key);
}

IDataObject* CreateDropData(const std::vector<std::wstring>& paths) {
    // DROPFILES, then the wide names each with its terminator, then one more terminator.
    // An empty list still ends with two terminators, as the shell writes it.
    size_t chars = paths.empty() ? 2 : 1;
    for (const std::wstring& path : paths) {
        chars += path.size() + 1;
    }
    std::vector<BYTE> bytes(sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* files = reinterpret_cast<DROPFILES*>(bytes.data());
    // pFiles is the byte offset of the first name from the start of the block, which begins right
    // after the header.
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(files + 1);
    for (const std::wstring& path : paths) {
        std::copy(path.begin(), path.end(), names);
        names += path.size() + 1;
    }
    // The object takes the block; the caller receives it with the reference it must release.
    return new COneFormatData(CF_HDROP, std::move(bytes));
}

IDataObject* CreateVirtualFilesData() {
    return new COneFormatData(0, {});
}

std::vector<MenuItem> ReadMenu(HMENU menu) {
    std::vector<MenuItem> items;
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        // MIIM_CHECKMARKS is what fills hbmpUnchecked, the image read into item.bitmap.
        info.fMask = MIIM_ID | MIIM_STRING | MIIM_SUBMENU | MIIM_CHECKMARKS;
        info.dwTypeData = text;
        // One less than the buffer, so the text always has room for its terminator.
        info.cch = 511;
        // An item that cannot be read is skipped, so indexes in the result need not match menu
        // positions.
        if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
            continue;
        }
        MenuItem item;
        item.id = info.wID;
        item.text = text;
        item.bitmap = info.hbmpUnchecked;
        if (info.hSubMenu != nullptr) {
            item.popup = true;
            // Recurses into every popup level, so the result mirrors the whole tree.
            item.children = ReadMenu(info.hSubMenu);
        }
        items.push_back(std::move(item));
    }
    return items;
}

ShellMenu::ShellMenu(const std::vector<std::wstring>& paths, const std::wstring& backgroundFolder,
                     const std::wstring& dropFolder, UINT flags,
                     const std::vector<std::wstring>& explorerItems) {
    IShellExtInit* init = nullptr;
    HRESULT hr = ::CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                    reinterpret_cast<void**>(&init));
    // On failure the object stays empty: contextMenu, menu and items stay null or empty, and both
    // results stay E_FAIL.
    EXPECT_EQ(hr, S_OK);
    if (FAILED(hr)) {
        return;
    }
    // With a selection, the pidl is the drop folder (often empty, giving null). Without one, it is
    // the background folder and no data object is passed.
    PIDLIST_ABSOLUTE folder = IdListOf(paths.empty() ? backgroundFolder : dropFolder);
    IDataObject* data = paths.empty() ? nullptr : CreateDropData(paths);
    // The data object and pidl are released right after Initialize; the extension must keep its
    // own copies of anything it needs.
    initializeResult = init->Initialize(folder, data, nullptr);
    if (data != nullptr) {
        data->Release();
    }
    if (folder != nullptr) {
        ::ILFree(folder);
    }
    // The result is not checked; a null contextMenu leaves queryResult at E_FAIL and the menu
    // holding only the Explorer items.
    init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&contextMenu));
    init->Release();
    menu = ::CreatePopupMenu();
    // Explorer items get ids 1 to n, all below kFirstId, so Invoke never picks one of them.
    for (size_t i = 0; i < explorerItems.size(); ++i) {
        ::AppendMenuW(menu, MF_STRING, 1 + i, explorerItems[i].c_str());
    }
    if (contextMenu != nullptr) {
        queryResult = contextMenu->QueryContextMenu(
            menu, static_cast<UINT>(explorerItems.size() > 0 ? 1 : 0), kFirstId, 0x7FFF, flags);
    }
    items = ReadMenu(menu);
}

ShellMenu::~ShellMenu() {
    if (contextMenu != nullptr) {
        contextMenu->Release();
    }
    if (menu != nullptr) {
        ::DestroyMenu(menu);
    }
}

std::vector<std::wstring> ShellMenu::Texts() const {
    std::vector<std::wstring> texts;
    for (const MenuItem& item : items) {
        texts.push_back(item.text);
    }
    return texts;
}

HRESULT ShellMenu::InvokeOffset(UINT offset) {
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof(info);
    // An integer verb is the command offset from kFirstId, not the menu id. Calling this before a
    // successful QueryInterface dereferences a null contextMenu.
    info.lpVerb = MAKEINTRESOURCEA(offset);
    info.nShow = SW_SHOWNORMAL;
    return contextMenu->InvokeCommand(&info);
}

HRESULT ShellMenu::Invoke(const std::wstring& text) {
    for (const MenuItem& item : items) {
        // A popup is searched through its direct children only, and a plain item is treated as a
        // list of one. Nested popups are not searched.
        for (const MenuItem& candidate : item.popup ? item.children : std::vector<MenuItem>{item}) {
            if (candidate.text == text && candidate.id >= kFirstId) {
                // Example: an item with id 103 is invoked as offset 3.
                return InvokeOffset(candidate.id - kFirstId);
            }
        }
    }
    ADD_FAILURE() << "no menu item with that text";
    return E_FAIL;
}

std::vector<std::wstring> TakeRecordedCommandLines(size_t count, DWORD timeoutMs) {
    std::wstring path = g_folder + L"recorded-command-lines.txt";
    std::vector<std::wstring> lines;
    // The deadline uses the 64-bit tick count, so it does not wrap.
    ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        // The file is re-read from the start on every 100 ms poll, so the list is rebuilt rather
        // than appended to.
        lines.clear();
        std::string bytes = fs::exists(fs::path(path)) ? ReadFile(path) : std::string();
        size_t start = 0;
        // Only lines ending in '\n' are counted, so a line the recorder is still writing is not
        // returned half-done.
        for (size_t newline = bytes.find('\n'); newline != std::string::npos;
             newline = bytes.find('\n', start)) {
            std::string line = bytes.substr(start, newline - start);
            int size = ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                             nullptr, 0);
            std::wstring wide(static_cast<size_t>(size), L'\0');
            ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                  wide.data(), size);
            lines.push_back(wide);
            start = newline + 1;
        }
        // May return fewer than count on time-out, or more than count if extra lines arrived.
        if (lines.size() >= count || ::GetTickCount64() >= end) {
            break;
        }
        ::Sleep(100);
    }
    ::DeleteFileW(path.c_str());
    return lines;
}

bool WaitForSevenZipGuiToEnd(DWORD timeoutMs) {
    ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        bool running = false;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !running;
             more = ::Process32NextW(snapshot, &entry)) {
            // Any process with that name counts, matched case-insensitively, including ones not
            // started by the tests. A fresh snapshot is taken on each 200 ms poll.
            running = ::lstrcmpiW(entry.szExeFile, L"7zG64.exe") == 0;
        }
        ::CloseHandle(snapshot);
        if (!running) {
            return true;
        }
        if (::GetTickCount64() >= end) {
            return false;
        }
        ::Sleep(200);
    }
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
    // Creating the parent folders here is what lets SelectionFolder::File take nested relative
    // paths.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(fs::path(path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace shelltest
