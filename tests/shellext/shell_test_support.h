// Helpers of the shell extension's tests: the extension installed in a folder of its own and
// registered, a drop data object as Explorer hands it over, menus read back item by item,
// the extension's settings, and what the programs it starts leave behind.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/scratch.h"

namespace shelltest {

extern const CLSID kClsid;
extern const wchar_t kClsidText[];

using test::Backslashes;

// The folder holding MXShell64.dll (registered), 7zG64.exe, 7z.dll and the Marlox.exe recorder.
const std::wstring& ExtensionFolder();
std::wstring ExtensionDll();
bool HaveSevenZipGui();

// Tethra64.exe with arguments, waited for.
int RunTethraProcess(const std::wstring& arguments);

bool KeyExists(HKEY root, const std::wstring& key);
// The string value (nullptr: the default value); empty and *found false when missing.
std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* name,
                        bool* found = nullptr);

// The extension's settings in HKCU\SOFTWARE\Marlox; ResetShellSettings writes the defaults.
void SetShellSetting(const wchar_t* name, DWORD value);
void ResetShellSettings();
// Takes the extension's values out of the key again, as the test prefix had it.
void RemoveShellSettings();

// A data object holding a CF_HDROP of paths, as Explorer gives it to Initialize. Reference
// counted; the caller releases it.
IDataObject* CreateDropData(const std::vector<std::wstring>& paths);
// A data object without a file list, as a drop of virtual files brings.
IDataObject* CreateVirtualFilesData();

struct MenuItem {
    UINT id = 0;
    std::wstring text;
    HBITMAP bitmap = nullptr;        // the unchecked image
    std::vector<MenuItem> children;  // of a popup
    bool popup = false;
};

std::vector<MenuItem> ReadMenu(HMENU menu);

// One extension object with its menu, built as Explorer builds it.
class ShellMenu {
  public:
    // paths: the CF_HDROP selection; without paths the folder's background (pidl only).
    // dropFolder: the folder Explorer names when the object handles a drag and drop.
    ShellMenu(const std::vector<std::wstring>& paths, const std::wstring& backgroundFolder = L"",
              const std::wstring& dropFolder = L"", UINT flags = CMF_NORMAL,
              const std::vector<std::wstring>& explorerItems = {});
    ~ShellMenu();
    ShellMenu(const ShellMenu&) = delete;
    ShellMenu& operator=(const ShellMenu&) = delete;

    HRESULT initializeResult = E_FAIL;
    HRESULT queryResult = E_FAIL;
    std::vector<MenuItem> items;
    IContextMenu* contextMenu = nullptr;
    HMENU menu = nullptr;

    static constexpr UINT kFirstId = 100;

    // Runs the item whose text is text (searching the popup too); E_FAIL when there is none.
    HRESULT Invoke(const std::wstring& text);
    HRESULT InvokeOffset(UINT offset);
    std::vector<std::wstring> Texts() const;
};

// The command lines the Marlox.exe recorder wrote, waiting up to timeoutMs for count of them;
// the record is emptied.
std::vector<std::wstring> TakeRecordedCommandLines(size_t count, DWORD timeoutMs = 20000);

// Waits until no 7zG64.exe process runs (at most timeoutMs); false on time-out.
bool WaitForSevenZipGuiToEnd(DWORD timeoutMs);

// A file with the given bytes (folders made as needed).
void WriteFile(const std::wstring& path, const std::string& bytes);
std::string ReadFile(const std::wstring& path);

// A scratch folder for one test, with the files and folders a selection is made of.
class SelectionFolder {
  public:
    // A file below the folder (made with its folders), as a path.
    std::wstring File(const std::wstring& relative, const std::string& bytes = "x");
    // A folder below the folder (made), as a path.
    std::wstring Folder(const std::wstring& relative);

    test::ScratchFolder scratch;
};

}  // namespace shelltest
