/*
 * A shell context-menu handler object. The factory function builds it, and Initialize records the
 * selected paths, or the folder behind a background click. QueryContextMenu turns those paths and
 * the stored settings into a menu plan and inserts its items. InvokeCommand maps the chosen item
 * back to a command that opens a console, starts a compression, makes a new folder or starts the
 * main program. Reference counting lives in an inner unknown so the object can be aggregated, and
 * settings are reloaded from the registry into one shared record whenever an object is created.
 */
#include "shellext/cmx_context.h"

#include <shellapi.h>

#include <cstring>
#include <mutex>
#include <new>

#include "app/win32/debug_trace.h"
#include "shellext/command_builder.h"
#include "shellext/menu_bitmaps.h"
#include "shellext/module.h"
#include "shellext/new_folder.h"
#include "shellext/program_start.h"
#include "shellext/win32_probe.h"

const CLSID CLSID_CMXContext = {
    0x5397C38F, 0x7884, 0x46C5, {0xB6, 0x35, 0x69, 0xB2, 0x17, 0x7E, 0x02, 0xC4}};

namespace {

// One settings record for the process, holding the defaults from the moment the DLL is loaded.
// Explorer creates objects on several threads, so the record is read and copied under a lock.
std::mutex g_settingsLock;
// Fields with no usable registry value keep whatever the record held before, so defaults and
// earlier reads survive.
ShellSettings g_settings;

// The key is opened, or created if it cannot be opened, with read, write and subkey rights; if
// both fail, the current record is returned unchanged. Each field listed in g_shellSettingFields
// is read as a DWORD and stored through its member pointer.
ShellSettings RefreshShellSettings() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    HKEY key = nullptr;
    const REGSAM access = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox", 0, access, &key) != ERROR_SUCCESS &&
        ::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox", 0, nullptr, 0, access, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
        return g_settings;
    }
    for (size_t i = 0; i < g_shellSettingFieldCount; ++i) {
        DWORD value = 0;
        DWORD size = sizeof(value);
        // Only a value of exactly four bytes is taken; a missing value, or one of another size,
        // leaves the field as it was.
        if (::RegQueryValueExW(key, g_shellSettingFields[i].name, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            size == sizeof(value)) {
            g_settings.*(g_shellSettingFields[i].field) = static_cast<int>(value);
        }
    }
    ::RegCloseKey(key);
    return g_settings;
}

// Empty for a null list and for one that names no file-system path, since SHGetPathFromIDListW
// then fails; callers treat empty as no path.
std::wstring PathOfIdList(PCIDLIST_ABSOLUTE idList) {
    if (idList == nullptr) {
        return std::wstring();
    }
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetPathFromIDListW(idList, path)) {
        return std::wstring();
    }
    return path;
}

// GetSystemDirectoryW returns 0 on failure and the needed size when the buffer is too small, so
// both cases give an empty string here.
std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

unsigned WindowsMajorVersion() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(&version)) {
        return 0;
    }
#pragma GCC diagnostic pop
    return version.dwMajorVersion;
}

// The high bit of GetKeyState is set while the key is down; either Shift key counts.
bool ShiftHeld() {
    return (::GetKeyState(VK_LSHIFT) & 0x8000) || (::GetKeyState(VK_RSHIFT) & 0x8000);
}

}  // namespace

// With an outer object, COM aggregation allows only IID_IUnknown to be requested. A failed
// allocation maps to E_OUTOFMEMORY.
HRESULT CCMXContext::Create(IUnknown* outer, REFIID riid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (outer != nullptr && !IsEqualIID(riid, IID_IUnknown)) {
        return CLASS_E_NOAGGREGATION;
    }
    CCMXContext* object = nullptr;
    try {
        object = new CCMXContext(outer);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // The inner unknown's first reference keeps the object while the interface is asked for.
    object->m_inner.AddRef();
    HRESULT hr = object->m_inner.QueryInterface(riid, out);
    // Dropping the temporary reference leaves the caller's reference from QueryInterface as the
    // only one; if the query failed, none remains and the object is deleted.
    object->m_inner.Release();
    return hr;
}

// m_outer is the aggregating object when there is one, otherwise this object's own inner unknown,
// so the IUnknown calls of every interface land in one place. ServerAddRef here is balanced by
// ServerRelease in the destructor.
CCMXContext::CCMXContext(IUnknown* outer)
    : m_inner(this), m_outer(outer != nullptr ? outer : &m_inner) {
    ServerAddRef();
    m_productBitmap = LoadMenuBitmap(GetServerInstance(), kBitmapProduct);
    m_consoleBitmap = LoadMenuBitmap(GetServerInstance(), kBitmapConsole);
    DebugTrace(L"CCMXContext::CCMXContext()");
    // Settings are read again for each new object, so a changed value applies to the next menu.
    m_settings = RefreshShellSettings();
    m_dropMutex = ::CreateMutexW(nullptr, FALSE, L"MarloxDragDropExtMutex");
}

// Releases the site taken by SetSite and frees the handles and bitmaps this object created; null
// members are skipped.
CCMXContext::~CCMXContext() {
    DebugTrace(L"CCMXContext::~CCMXContext()");
    if (m_site != nullptr) {
        m_site->Release();
    }
    if (m_dropMutex != nullptr) {
        ::CloseHandle(m_dropMutex);
    }
    if (m_worker != nullptr) {
        ::CloseHandle(m_worker);  // the worker owns its job and ends by itself
    }
    if (m_productBitmap != nullptr) {
        ::DeleteObject(m_productBitmap);
    }
    if (m_consoleBitmap != nullptr) {
        ::DeleteObject(m_consoleBitmap);
    }
    ServerRelease();
}

STDMETHODIMP CCMXContext::CInner::QueryInterface(REFIID riid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // IUnknown is answered with the inner object itself and the other interfaces with casts of the
    // owner, so the AddRef below goes to the shared count directly for IUnknown and through
    // m_outer for the rest.
    if (IsEqualIID(riid, IID_IUnknown)) {
        *out = static_cast<IUnknown*>(this);
    } else if (IsEqualIID(riid, IID_IShellExtInit)) {
        *out = static_cast<IShellExtInit*>(m_owner);
    } else if (IsEqualIID(riid, IID_IContextMenu)) {
        *out = static_cast<IContextMenu*>(m_owner);
    } else if (IsEqualIID(riid, IID_IObjectWithSite)) {
        *out = static_cast<IObjectWithSite*>(m_owner);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*out)->AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CCMXContext::CInner::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&m_owner->m_references));
}

// The decremented value is kept in a local because the owner, which holds the count, may be
// deleted before the return.
STDMETHODIMP_(ULONG) CCMXContext::CInner::Release() {
    LONG count = ::InterlockedDecrement(&m_owner->m_references);
    if (count == 0) {
        delete m_owner;
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP CCMXContext::QueryInterface(REFIID riid, void** out) {
    return m_outer->QueryInterface(riid, out);
}

STDMETHODIMP_(ULONG) CCMXContext::AddRef() {
    return m_outer->AddRef();
}

STDMETHODIMP_(ULONG) CCMXContext::Release() {
    return m_outer->Release();
}

// Every call starts from an empty path list. With no data object the click was on a folder
// background, and that folder becomes the only path; a background with no file-system path gets
// E_INVALIDARG.
STDMETHODIMP CCMXContext::Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY) {
    try {
        DebugTrace(L"CCMXContext::Initialize");
        m_paths.clear();
        m_background = false;
        if (data == nullptr) {
            std::wstring path = PathOfIdList(folder);
            if (path.empty()) {
                return E_INVALIDARG;
            }
            m_paths.push_back(path);
            m_background = true;
            return S_OK;
        }

        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (FAILED(data->GetData(&format, &medium))) {
            // No file list: a drop of virtual files (entries dragged out of the main program).
            // The folder they went to is what the main program's drag-out waits for; it is
            // handed over through the drop-target handshake here, and Explorer shows no item
            // of ours for such a drop.
            std::wstring target = PathOfIdList(folder);
            if (!target.empty()) {
                DebugTrace(L"CCMXContext::Initialize drop virtual file - %ls", target.c_str());
            }
            return E_INVALIDARG;
        }
        HDROP drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal));
        // Index 0xFFFFFFFF asks DragQueryFileW for the number of files rather than for a name.
        UINT count = drop != nullptr ? ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) : 0;
        if (drop == nullptr || count == 0) {
            if (drop != nullptr) {
                ::GlobalUnlock(medium.hGlobal);
            }
            ::ReleaseStgMedium(&medium);
            return E_INVALIDARG;
        }
        // Cleared for each file list so that a folder from an earlier call is not reused; a
        // non-empty target is cut to MAX_PATH - 1 characters.
        m_dropFolder.clear();
        std::wstring target = PathOfIdList(folder);
        if (!target.empty()) {
            m_dropFolder = target.substr(0, MAX_PATH - 1);
            DebugTrace(L"m_szFolderDroppedIn:%ls", m_dropFolder.c_str());
        }
        for (UINT i = 0; i < count; ++i) {
            // Each name is read at its full length: a fixed buffer would silently cut a long
            // path into the name of some other file.
            UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0) {
                continue;
            }
            std::wstring name(length + 1, L'\0');
            length = ::DragQueryFileW(drop, i, name.data(), length + 1);
            if (length != 0) {
                name.resize(length);
                m_paths.push_back(name);
            }
        }
        ::GlobalUnlock(medium.hGlobal);
        ::ReleaseStgMedium(&medium);
        return m_paths.empty() ? E_INVALIDARG : S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CCMXContext::QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT,
                                           UINT flags) {
    try {
        // CMF_DEFAULTONLY and an empty path list both add nothing and report zero items.
        if (flags & CMF_DEFAULTONLY) {
            return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
        }
        if (m_paths.empty()) {
            DebugTrace(L"CCMXContext::QueryContextMenu-error");
            return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
        }
        // One probe answers both the facts and the plan; m_first, m_facts and m_commands are
        // rebuilt here for the RunCommand call that follows.
        CWin32PathProbe probe;
        m_first = m_paths.front();
        m_facts = ComputeSelectionFacts(m_paths, m_dropFolder, probe);
        m_commands.clear();
        DebugTrace(L"CCMXContext::QueryContextMenu-firstfile:%ls", m_first.c_str());
        if (m_facts.singleFolder && m_settings.bShell_Folder_OpenCmd) {
            DebugTrace(L"CCMXContext::QueryContextMenu- %ls %ls", m_first.substr(0, 2).c_str(),
                       L"\\\\");
        }

        MenuContext context;
        context.background = m_background;
        context.shiftDown = ShiftHeld();
        context.windowsMajor = WindowsMajorVersion();
        context.indexMenu = indexMenu;
        MenuPlan plan = BuildMenuPlan(m_settings, m_paths, m_facts, context, probe);
        m_currentFolder = plan.currentFolder;
        m_zipName = plan.zipName;
        if (m_facts.singleFolder && !m_background && m_settings.bShell_Archive_Zip) {
            std::wstring base = GetFolderName(m_first);
            DebugTrace(L"@@<sDirectoryName-%ls m_sCurDir-%ls",
                       (base.empty() ? m_first.substr(0, 1) : base).c_str(),
                       m_currentFolder.c_str());
        }

        HMENU popup = nullptr;
        int popupPosition = -1;
        UINT inserted = 0;
        // Items are inserted in plan order. An item with command 0 creates a submenu at its
        // position in the main menu; later items marked inPopup are appended to the end of the
        // latest submenu.
        for (const PlannedItem& item : plan.items) {
            HBITMAP bitmap = item.bitmap == kBitmapConsole ? m_consoleBitmap : m_productBitmap;
            HMENU target = item.inPopup ? popup : menu;
            UINT position = item.inPopup ? static_cast<UINT>(-1) : static_cast<UINT>(item.position);
            BOOL ok;
            if (item.command == 0) {
                popup = ::CreatePopupMenu();
                popupPosition = item.position;
                ok = ::InsertMenuW(menu, position, MF_BYPOSITION | MF_STRING | MF_POPUP,
                                   reinterpret_cast<UINT_PTR>(popup), item.text.c_str());
            } else {
                // The id is idCmdFirst plus the index in m_commands, so the offset InvokeCommand
                // receives indexes that list directly. Example: with idCmdFirst 500, the third
                // command item gets id 502 and offset 2.
                UINT id = idCmdFirst + static_cast<UINT>(m_commands.size());
                ok = ::InsertMenuW(target, position, MF_BYPOSITION | MF_STRING, id,
                                   item.text.c_str());
                m_commands.push_back(item.command);
            }
            // Every insert is counted, submenu included, and the count becomes the code of the
            // returned HRESULT.
            ++inserted;
            DebugTrace(L"AddCmd-line:%d", item.command == 0 ? 0 : item.command);
            // The icon goes on the item just added: the last position of the submenu, or the
            // item's planned position in the main menu. No icon is set when bShell_HideIcon is on
            // or the insert failed.
            if (ok && !m_settings.bShell_HideIcon) {
                UINT at =
                    item.inPopup ? static_cast<UINT>(::GetMenuItemCount(popup) - 1) : position;
                ::SetMenuItemBitmaps(target, at, MF_BYPOSITION, bitmap, nullptr);
            }
        }
        // When the plan asks for it, the submenu entry is removed after its items were inserted.
        if (plan.popupRemoved && popupPosition >= 0) {
            ::DeleteMenu(menu, static_cast<UINT>(popupPosition), MF_BYPOSITION);
        }
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, inserted);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Only numeric offsets are accepted; a verb given as a string gets E_INVALIDARG.
STDMETHODIMP CCMXContext::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    try {
        // A verb is either an offset (a value below 0x10000) or a pointer to a verb string.
        // On 64-bit Windows a string's address can have a zero high word of its low 32 bits, so
        // the whole pointer value is compared, not just that word.
        UINT_PTR verbValue = info != nullptr ? reinterpret_cast<UINT_PTR>(info->lpVerb) : 0;
        if (info == nullptr || (verbValue >> 16) != 0) {
            return E_INVALIDARG;
        }
        UINT verb = static_cast<UINT>(verbValue);
        DebugTrace(L"CCMXContext::InvokeCommand - verb:%d", static_cast<int>(verb));
        if (verb >= m_commands.size()) {
            return E_INVALIDARG;
        }
        return RunCommand(m_commands[verb]);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Each command works on the state the last Initialize and QueryContextMenu left: m_first, m_paths,
// m_currentFolder, m_zipName and m_facts. For the console commands, a failed launch still returns
// S_OK, and the handles of a started process are closed at once.
HRESULT CCMXContext::RunCommand(int command) {
    switch (command) {
        case kCmdOpenCmd: {
            STARTUPINFOW startup{};
            startup.cb = sizeof(startup);
            PROCESS_INFORMATION process{};
            std::wstring line = BuildCmdCommandLine(SystemFolder(), m_first);
            if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process)) {
                ::CloseHandle(process.hThread);
                ::CloseHandle(process.hProcess);
            }
            return S_OK;
        }
        case kCmdOpenCmdAdmin: {
            std::wstring file = SystemFolder() + L"\\cmd.exe";
            std::wstring parameters = BuildCmdRunAsParameters(m_first);
            SHELLEXECUTEINFOW execute{};
            execute.cbSize = sizeof(execute);
            execute.fMask = SEE_MASK_NOCLOSEPROCESS;
            execute.lpVerb = L"runas";
            execute.lpFile = file.c_str();
            execute.lpParameters = parameters.c_str();
            execute.nShow = SW_SHOWNORMAL;
            if (::ShellExecuteExW(&execute) && execute.hProcess != nullptr) {
                ::CloseHandle(execute.hProcess);
            }
            return S_OK;
        }
        case kCmdNewFolder:
            CreateNewFolderAndRename(m_site, m_first);
            return S_OK;
        case kCmdZipFolder:
            return StartCompression(m_currentFolder, m_zipName, L"zip", {m_first}, false, false);
        case kCmdZipSelection:
            return StartCompression(m_currentFolder, m_zipName, L"zip", m_paths, false, false);
        // Only the latest compression worker's handle is kept; an earlier one is closed, which
        // does not stop that worker.
        case kCmdZipEachFolder: {
            HANDLE worker = StartCompressEachWorker(m_currentFolder, m_paths);
            if (worker == nullptr) {
                return E_FAIL;
            }
            if (m_worker != nullptr) {
                ::CloseHandle(m_worker);
            }
            m_worker = worker;
            return S_OK;
        }
        case kCmdSevenZipDialog: {
            CWin32PathProbe probe;
            std::wstring folder = m_currentFolder;
            // A single selection with no current folder uses the selected path itself as the
            // folder.
            if (m_paths.size() == 1 && folder.empty()) {
                folder = m_first;
            }
            return StartCompression(folder, GetSevenZipArchiveName(m_paths, m_facts, probe), L"zip",
                                    m_paths, true, false);
        }
        case kCmdExtractHere:
            return StartMain(BuildExtractParameters(ExtractMode::Here, m_currentFolder, m_paths));
        case kCmdExtractAuto:
            return StartMain(BuildExtractParameters(ExtractMode::Auto, m_currentFolder, m_paths));
        case kCmdExtractSubFolder:
            return StartMain(
                BuildExtractParameters(ExtractMode::SubFolder, m_currentFolder, m_paths));
        case kCmdOpenMarlox:
            return StartMain(BuildOpenParameters(m_first));
        default:
            return E_INVALIDARG;
    }
}

HRESULT CCMXContext::StartMain(const std::wstring& parameters) {
    return StartMainProgram(parameters);
}

STDMETHODIMP CCMXContext::GetCommandString(UINT_PTR idCmd, UINT type, UINT*, CHAR* name,
                                           UINT size) {
    // Only offset 0 is answered, and only with help text: any type with the GCS_HELPTEXTA or
    // GCS_UNICODE bit set gets it.
    if (idCmd != 0 || (type & (GCS_HELPTEXTA | GCS_UNICODE)) == 0) {
        return E_INVALIDARG;
    }
    DebugTrace(L"CCMXContext::GetCommandString-GCS_HELPTEXT");
    if (name == nullptr || size == 0) {
        return S_OK;
    }
    static const wchar_t kHelp[] = L"Marlox shell extension";
    // For GCS_UNICODE, size counts wide characters; lstrcpynW cuts the text to fit and terminates
    // it.
    if (type & GCS_UNICODE) {
        auto* wide = reinterpret_cast<wchar_t*>(name);
        ::lstrcpynW(wide, kHelp, static_cast<int>(size));
    } else {
        int written = ::WideCharToMultiByte(CP_THREAD_ACP, 0, kHelp, -1, name,
                                            static_cast<int>(size), nullptr, nullptr);
        if (written == 0) {
            // Too small for the whole text: keep what fits, terminated.
            name[size - 1] = '\0';
        }
    }
    return S_OK;
}

// The new site is referenced before the old one is released, so setting the same site again cannot
// free it in between.
STDMETHODIMP CCMXContext::SetSite(IUnknown* site) {
    if (site != nullptr) {
        site->AddRef();
    }
    if (m_site != nullptr) {
        m_site->Release();
    }
    m_site = site;
    return S_OK;
}

STDMETHODIMP CCMXContext::GetSite(REFIID, void** out) {
    DebugTrace(L"CCMXContext::GetSite");
    // The site is never handed back: the output is cleared and E_FAIL is returned.
    if (out != nullptr) {
        *out = nullptr;
    }
    return E_FAIL;
}
