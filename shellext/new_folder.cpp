/*
 * Creates a folder inside a given folder, with its name from MakeNewFolderName, by calling a
 * shell32 export taken by ordinal, and announces it to the shell. It then reaches Explorer's
 * active view from the site through the service provider and the shell browser, and puts the new
 * item into rename mode. SelectForRename enumerates the view's items and matches them by the last
 * component of their parsing names. The new item appears only after queued messages are handled,
 * so the search is retried with message pumping between tries. Every COM pointer is released
 * through SafeRelease on every path.
 */
#include "shellext/new_folder.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include "app/logic/path_helpers.h"
#include "app/win32/debug_trace.h"
#include "shellext/command_builder.h"
#include "shellext/win32_probe.h"

namespace {

using CreateDirectoryFn = int(WINAPI*)(HWND, LPCWSTR);

// Releases the pointer and nulls it, so a second call, or a call on a pointer that was never set,
// does nothing.
template <typename T>
void SafeRelease(T*& pointer) {
    if (pointer != nullptr) {
        pointer->Release();
        pointer = nullptr;
    }
}

// Handles every message already queued for the calling thread without waiting, so the view's
// windows can process them between searches.
void DispatchPending() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Returns the text after the last backslash, ignoring one trailing backslash. "C:\a\New\" gives
// "New", and a path without a backslash is returned whole.
std::wstring LastComponent(const std::wstring& path) {
    std::wstring text = path;
    if (!text.empty() && text.back() == L'\\') {
        text.pop_back();
    }
    size_t slash = text.rfind(L'\\');
    return slash == std::wstring::npos ? text : text.substr(slash + 1);
}

// Looks for the item called name in the view and starts renaming it.
bool SelectForRename(IShellView* view, const std::wstring& name) {
    IFolderView* folderView = nullptr;
    HRESULT hr = view->QueryInterface(IID_IFolderView, reinterpret_cast<void**>(&folderView));
    if (FAILED(hr)) {
        DebugTrace(L"err at pShView->QueryInterface(IID_IFolderView): 0x%x",
                   static_cast<unsigned>(hr));
        return false;
    }
    IShellFolder* shellFolder = nullptr;
    IEnumIDList* items = nullptr;
    bool done = false;
    if (FAILED(
            folderView->Items(SVGIO_ALLVIEW, IID_IEnumIDList, reinterpret_cast<void**>(&items))) ||
        items == nullptr) {
        DebugTrace(L"err at pFolderView->Items");
    } else if (SUCCEEDED(folderView->GetFolder(IID_IShellFolder,
                                               reinterpret_cast<void**>(&shellFolder)))) {
        PITEMID_CHILD item = nullptr;
        // Items are fetched one at a time. Each item ID and display string is freed with
        // CoTaskMemFree, and the loop stops at the first item whose selection for editing
        // succeeds.
        while (!done && items->Next(1, &item, nullptr) == S_OK) {
            STRRET text{};
            wchar_t* display = nullptr;
            if (SUCCEEDED(shellFolder->GetDisplayNameOf(item, SHGDN_FORPARSING, &text)) &&
                SUCCEEDED(::StrRetToStrW(&text, item, &display))) {
                // SHGDN_FORPARSING gives full paths for file-system items, so only the last
                // component is compared, case-insensitively, with the new name.
                if (::lstrcmpiW(LastComponent(display).c_str(), name.c_str()) == 0) {
                    done = SUCCEEDED(
                        view->SelectItem(item, SVSI_SELECT | SVSI_EDIT | SVSI_DESELECTOTHERS));
                }
                ::CoTaskMemFree(display);
            }
            ::CoTaskMemFree(item);
        }
    }
    SafeRelease(items);
    SafeRelease(shellFolder);
    SafeRelease(folderView);
    return done;
}

}  // namespace

std::wstring CreateNewFolderAndRename(IUnknown* site, const std::wstring& folder) {
    // Without a site there is no view to rename in, so no folder is made either.
    if (site == nullptr) {
        return std::wstring();
    }
    std::wstring name = MakeNewFolderName(folder, CWin32PathProbe());
    std::wstring path = JoinPath(folder, name);

    // An already loaded shell32 is used as is. Otherwise it is loaded here and stays loaded.
    HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
    if (shell == nullptr) {
        shell = ::LoadLibraryW(L"shell32.dll");
    }
    // The function is looked up by ordinal 165 and called through CreateDirectoryFn. A missing
    // export, or any result other than ERROR_SUCCESS, returns an empty path and sends no
    // notification.
    auto create = shell != nullptr ? reinterpret_cast<CreateDirectoryFn>(reinterpret_cast<void*>(
                                         ::GetProcAddress(shell, MAKEINTRESOURCEA(165))))
                                   : nullptr;
    if (create == nullptr || create(nullptr, path.c_str()) != ERROR_SUCCESS) {
        return std::wstring();
    }
    ::SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW | SHCNF_FLUSH, path.c_str(), nullptr);

    IServiceProvider* services = nullptr;
    IShellBrowser* browser = nullptr;
    IShellView* view = nullptr;
    HWND viewWindow = nullptr;
    // Each step needs the one before it. A failure is only traced, and the path is still returned
    // because the folder already exists.
    if (FAILED(site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services)))) {
        DebugTrace(L"err at m_pSite->QueryInterface");
    } else if (FAILED(services->QueryService(SID_SShellBrowser, IID_IShellBrowser,
                                             reinterpret_cast<void**>(&browser)))) {
        DebugTrace(L"err at pSvcProvider->QueryService");
    } else if (FAILED(browser->QueryActiveShellView(&view)) || view == nullptr) {
        DebugTrace(L"err at pShBrowser->QueryActiveShellView");
    } else if (FAILED(view->GetWindow(&viewWindow))) {
        DebugTrace(L"err at GetWindow()");
    } else {
        HWND list = ::GetWindow(viewWindow, GW_CHILD);
        if (list == nullptr) {
            DebugTrace(L"hWndList==NULL");
        }
        ::SetFocus(list);
        // The new item shows up in the view only after Explorer has handled the notification.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Up to 20 tries, 100 ms apart, so renaming is attempted for about two seconds plus
            // message handling before the loop gives up without an error.
            DispatchPending();
            if (SelectForRename(view, name)) {
                break;
            }
            ::Sleep(100);
        }
    }
    // Released in reverse order of acquisition. SafeRelease skips the ones that were never
    // obtained.
    SafeRelease(view);
    SafeRelease(browser);
    SafeRelease(services);
    return path;
}
