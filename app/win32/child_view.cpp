/*
 * Hosts the archive listing inside the main frame. The window class is registered the first time a
 * view needs it, and each view wraps an owner-data report list whose rows are read straight from
 * the open archive's entry list whenever the list asks for a cell's text. OpenArchive closes the
 * previous archive, may ask for a password, sums the sizes for the status bar and sets the row
 * count; CloseArchive empties the same state. Two timers defer work: one batches selection changes
 * into a single status-bar count, and the other runs the command line once after creation. Menu,
 * toolbar and accelerator commands arrive through OnCommand, which checks IsCommandEnabled again,
 * and extraction hands the selected row indices to a progress dialog.
 */
#include "app/win32/child_view.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <iterator>

#include "app/logic/app_settings.h"
#include "app/logic/auto_target.h"
#include "app/logic/date_format.h"
#include "app/logic/language_pack.h"
#include "app/logic/path_helpers.h"
#include "app/logic/size_format.h"
#include "app/win32/debug_trace.h"
#include "app/win32/dlg_errmsg.h"
#include "app/win32/dlg_password.h"
#include "app/win32/dlg_progress.h"
#include "app/win32/dlg_select_target.h"
#include "app/win32/maintenance_tasks.h"
#include "app/win32/message_box.h"
#include "app/win32/object_window.h"
#include "app/win32/program_texts.h"
#include "app/win32/registry_settings_storage.h"
#include "app/win32/shell_open.h"
#include "archive/core/errors.h"
#include "archive/core/text_conversion.h"
#include "archive/platform/codepage.h"
#include "resources/resource.h"

namespace {

// Create registers the class under this name only when it finds no class of that name yet, so
// later views reuse the existing one.
const wchar_t kViewClass[] = L"MarloxChildView";

// Timer 0 counts the selection a moment after the list reports a change, so that selecting
// thousands of rows counts once; timer 1 handles the command line once the window exists.
constexpr UINT_PTR kSelectionTimer = 0;
constexpr UINT_PTR kCommandLineTimer = 1;

// A parameter file is a command line: anything this large is not one, and reading it would
// only tie up memory.
constexpr LONGLONG kMaxParameterFileSize = 64LL * 1024 * 1024;

// Converts a width given for 96 dots per inch to the screen's horizontal DPI. For example, 300 at
// 144 DPI gives MulDiv(300, 144, 96) = 450; without a device context the DPI stays 96 and the
// width comes back unchanged.
int ScaleForDpi(HWND window, int pixels) {
    HDC dc = ::GetDC(window);
    int dpi = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc != nullptr) {
        ::ReleaseDC(window, dc);
    }
    return ::MulDiv(pixels, dpi, 96);
}

// True only for an existing path that is not a folder; an empty path is rejected without asking
// the file system.
bool IsExistingFile(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Handles the window messages already queued (the main window has just been shown, or a
// command-line pass goes on). A quit request found here is put back for the message loop.
void PumpQueuedMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Taking WM_QUIT off the queue here would swallow it, so PostQuitMessage queues it again
        // with the same exit code, and pumping stops.
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

// Destroys the window only if it still exists. When the window goes first, WM_NCDESTROY has
// already cleared m_hwnd, so neither order destroys it twice.
CChildView::~CChildView() {
    if (m_hwnd != nullptr) {
        HWND window = m_hwnd;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_hwnd = nullptr;
        ::DestroyWindow(window);
    }
}

// Registers the class on first use, then creates the child with this as the creation parameter,
// which reaches the window procedure with the creation messages. WM_CREATE builds the list, and a
// failure there makes CreateWindowExW return null, so false means either step failed. The window
// starts at zero size until a WM_SIZE arrives.
bool CChildView::Create(HWND frame, UINT id) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    // Success here means an earlier view already registered the class, so a second view skips
    // registration instead of failing on a duplicate name.
    if (!::GetClassInfoExW(instance, kViewClass, &windowClass)) {
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = &ObjectWindowProc<CChildView>;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = kViewClass;
        if (!::RegisterClassExW(&windowClass)) {
            return false;
        }
    }
    HWND created = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, kViewClass, L"",
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, frame,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, this);
    return created != nullptr;
}

LRESULT CChildView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate() ? 0 : -1;
        case WM_SIZE:
            // m_list is null until OnCreate succeeds and again after WM_NCDESTROY; while it exists
            // it fills the whole client area.
            if (m_list != nullptr) {
                ::MoveWindow(m_list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            }
            return 0;
        case WM_SETFOCUS:
            // Focus given to the view passes on to the list, so the keyboard works on the rows.
            if (m_list != nullptr) {
                ::SetFocus(m_list);
            }
            return 0;
        case WM_TIMER:
            OnTimer(wParam);
            return 0;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == m_list) {
                return OnListNotify(header);
            }
            break;
        }
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_COMMAND:
            if (OnCommand(LOWORD(wParam))) {
                return 0;
            }
            break;
        // The last message the window receives. The fields are cleared so nothing uses the dead
        // handles afterwards, and the saved handle goes to DefWindowProcW because m_hwnd is
        // already null.
        case WM_NCDESTROY: {
            HWND window = m_hwnd;
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            m_hwnd = nullptr;
            m_list = nullptr;
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

// Builds the owner-data report list and its three columns, with headers taken from the language
// pack and widths scaled for DPI, then accepts dropped files and starts the command-line timer.
// Returning false makes WM_CREATE answer -1, which fails the window's creation.
bool CChildView::OnCreate() {
    m_list = ::CreateWindowExW(0, WC_LISTVIEWW, L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                                   LVS_NOSORTHEADER | LVS_OWNERDATA,
                               0, 0, 100, 100, m_hwnd,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_ARCHIVE_LIST)),
                               ::GetModuleHandleW(nullptr), nullptr);
    if (m_list == nullptr) {
        return false;
    }
    ::SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                   LVS_EX_FULLROWSELECT);
    struct Column {
        const wchar_t* key;
        int width;
        int format;
    };
    // The order here fixes the sub-item indices that OnGetRowText switches on: 0 is the name, 1
    // the size and 2 the date.
    const Column columns[] = {
        {L"TEXT_COLUMN_NAME", 300, LVCFMT_LEFT},
        {L"TEXT_COLUMN_SIZE", 100, LVCFMT_RIGHT},
        {L"TEXT_COLUMN_DATE", 150, LVCFMT_RIGHT},
    };
    int index = 0;
    for (const Column& column : columns) {
        std::wstring header = GetLanguagePack().GetText(column.key);
        LVCOLUMNW item = {};
        item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        item.fmt = column.format;
        item.cx = ScaleForDpi(m_hwnd, column.width);
        item.pszText = const_cast<wchar_t*>(header.c_str());
        item.iSubItem = index;
        // LVM_INSERTCOLUMNW returns the new column's index, or -1 on failure; any failed column
        // aborts creation.
        if (::SendMessageW(m_list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&item)) < 0) {
            return false;
        }
        ++index;
    }
    UpdateTitle(L"");
    ::DragAcceptFiles(m_hwnd, TRUE);
    ::SetTimer(m_hwnd, kCommandLineTimer, 100, nullptr);
    // The drag-out handshake is armed here once the drag-out of entries joins the view.
    UpdateCommandStates();
    return true;
}

void CChildView::OnTimer(UINT_PTR id) {
    if (id == kSelectionTimer) {
        ::KillTimer(m_hwnd, kSelectionTimer);
        UpdateSelectionCount();
    } else if (id == kCommandLineTimer) {
        // Killed first: the pass runs nested message loops (progress, errors), and must not run
        // twice.
        ::KillTimer(m_hwnd, kCommandLineTimer);
        HandleCommandLine();
    }
}

// Runs once, from the command-line timer. Text that names one existing file opens as an archive,
// with the window shown and pumped first so it is painted before a long open or a message box. Any
// other text is parsed as options, and the window is shown afterwards.
void CChildView::HandleCommandLine() {
    // A file association hands over the path unquoted: the whole text names the file, blanks
    // and all.
    const std::wstring raw = m_rawCommandLine;
    if (IsExistingFile(raw)) {
        ShowMainWindow();
        OpenArchive(raw, 1);
    } else {
        ParseCommandLine(raw.c_str());
        ::ShowWindow(MainWindow(), SW_SHOW);
    }
    if (m_list != nullptr) {
        ::SetFocus(m_list);
    }
}

// Hands the text to the free ParseCommandLine, with this view as the object it works on.
void CChildView::ParseCommandLine(const wchar_t* text) {
    ::ParseCommandLine(text, this);
}

// Each selection change restarts the same 10 ms timer, and SetTimer with an existing id replaces
// it, so a burst of changes is counted only once, after the last one. Text requests and type-ahead
// searches are answered from the entry list, and activating a row opens that entry.
LRESULT CChildView::OnListNotify(const NMHDR* header) {
    switch (header->code) {
        case LVN_ITEMCHANGED:
        case LVN_ODSTATECHANGED:  // a range of rows (shift-click) changed at once
            ::SetTimer(m_hwnd, kSelectionTimer, 10, nullptr);
            return 0;
        case LVN_GETDISPINFOW:
            OnGetRowText(reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(header))->item);
            return 0;
        case LVN_ODFINDITEMW:
            return FindRowByName(*reinterpret_cast<const NMLVFINDITEMW*>(header));
        case LVN_ITEMACTIVATE:
            OpenSelectedEntry();
            return 0;
        default:
            return 0;
    }
}

// Fills the buffer the list supplies for one cell. The buffer is emptied first, so every early
// return leaves a blank cell; rows outside m_listedRows, or rows without an entry, stay blank.
void CChildView::OnGetRowText(LVITEMW& item) const {
    if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) {
        return;
    }
    item.pszText[0] = L'\0';
    const SVekEntry* entry = item.iItem < m_listedRows ? EntryAt(item.iItem) : nullptr;
    if (entry == nullptr) {
        return;
    }
    // lstrcpynW at the end copies at most cchTextMax - 1 characters plus the terminator, so a long
    // name is cut short and never overruns the buffer.
    std::wstring text;
    switch (item.iSubItem) {
        case 0:
            text = entry->name != nullptr ? entry->name : L"";
            break;
        case 1:
            // Empty for a folder; FormatCount leaves an unknown size (all ones) empty too.
            if (!entry->IsFolder()) {
                text = FormatCount(static_cast<int64_t>(entry->size));
            }
            break;
        case 2:
            // A zero time means none is known, and the cell stays empty.
            if (entry->modifyTime != 0) {
                text = FormatEntryDate(entry->modifyTime);
            }
            break;
        default:
            break;
    }
    ::lstrcpynW(item.pszText, text.c_str(), item.cchTextMax);
}

// Answers type-ahead for the owner-data list, which cannot search its own rows. From iStart it
// compares the first typed characters of each name, ignoring case; for example, typed "re" matches
// "Readme.txt". Without LVFI_WRAP the search ends at the last row, and with it the search goes
// round once, so no row is tried twice. -1 means no match.
LRESULT CChildView::FindRowByName(const NMLVFINDITEMW& find) const {
    // Typing the first letters of a name selects the next row that starts with them.
    if ((find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) == 0 || find.lvfi.psz == nullptr ||
        m_listedRows == 0) {
        return -1;
    }
    const int typed = ::lstrlenW(find.lvfi.psz);
    // A start outside the rows begins at row 0.
    int start = find.iStart >= 0 && find.iStart < m_listedRows ? find.iStart : 0;
    for (int step = 0; step < m_listedRows; ++step) {
        int row = (start + step) % m_listedRows;
        const SVekEntry* entry = EntryAt(row);
        // The length check keeps CompareStringW from reading past the end of a name shorter than
        // the typed text.
        if (entry != nullptr && entry->name != nullptr && ::lstrlenW(entry->name) >= typed &&
            ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, entry->name, typed,
                             find.lvfi.psz, typed) == CSTR_EQUAL) {
            return row;
        }
        if ((find.lvfi.flags & LVFI_WRAP) == 0 && row == m_listedRows - 1) {
            break;
        }
    }
    return -1;
}

void CChildView::OnDropFiles(HDROP drop) {
    // Only the first file counts. Its whole path is taken, however long: a path cut at some
    // fixed length would name another file, or none.
    UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path;
    if (length > 0) {
        // The first query returns the length without the terminator, so one more slot is
        // allocated; copied is the number of characters actually written.
        std::vector<wchar_t> buffer(length + 1);
        UINT copied = ::DragQueryFileW(drop, 0, buffer.data(), length + 1);
        path.assign(buffer.data(), copied);
    }
    ::DragFinish(drop);
    // The drop handle is already freed before opening, which can show message boxes and a password
    // dialog.
    if (!path.empty()) {
        OpenArchive(path, 1);
    }
}

// Reaches the entry through the open archive's extractor; the result is null when nothing is open
// or the list has no entry at that index.
const SVekEntry* CChildView::EntryAt(int index) const {
    IVekExtractor* extractor = m_archive.GetExtractor();
    SVekEntryList* entries = extractor != nullptr ? extractor->GetEntryList() : nullptr;
    return entries != nullptr ? entries->At(index) : nullptr;
}

// Zero when no archive or entry list is present.
int CChildView::EntryCount() const {
    IVekExtractor* extractor = m_archive.GetExtractor();
    SVekEntryList* entries = extractor != nullptr ? extractor->GetEntryList() : nullptr;
    return entries != nullptr ? entries->count : 0;
}

// Returns the top-level window that holds the view, or the view itself when it has no ancestor.
// The title, showing and close requests all go to this window.
HWND CChildView::MainWindow() const {
    HWND root = m_hwnd != nullptr ? ::GetAncestor(m_hwnd, GA_ROOT) : nullptr;
    return root != nullptr ? root : m_hwnd;
}

// Opens path and lists it. It returns 1 on success and 0 after telling the user why the open
// failed. With listEntries zero the archive is opened and totalled, but the list shows no rows.
int CChildView::OpenArchive(const std::wstring& requestedPath, int listEntries) {
    // A copy: the caller may hand in the view's own archive path, which closing empties.
    const std::wstring path = requestedPath;
    // Closing first empties the rows and the status bar, so a failed open leaves an empty view
    // rather than the previous archive's rows.
    CloseArchive();
    // The code page is set before Open because the names are read in it; OnCodePageChoice relies
    // on this when it reopens the archive.
    m_archive.SetCodePage(GetSettings().nCodePage);
    if (!m_archive.Open(path.c_str(), nullptr)) {
        std::wstring text;
        // Each known error code picks its own message, and any other code gives a message that
        // names the path.
        switch (m_archive.GetLastErrorCode()) {
            case VEKERR_BOND_UNSUPPORTED:
                text =
                    L"이 파일은 상위버전의 프로그램으로만 열 수 있습니다. 최신 버전으로 "
                    L"업그레이드 하세요";
                break;
            case VEKERR_BOND_SCRAMBLED:
                text = L"이 파일은 고착화시킨 HV3파일이며, 압축해제가 불가능한 파일입니다.";
                break;
            default:
                text = L"파일(" + path + L")을 열 수 없습니다.";
                break;
        }
        ShowMessageBox(m_hwnd, text, GetProgramTitle());
        return 0;
    }
    // A damaged archive is reported but still listed.
    if (m_archive.IsDamaged()) {
        ShowMessageBox(m_hwnd, L"이 파일은 손상된 파일 입니다.", GetProgramTitle());
    }
    if (EntryCount() == 0 && m_archive.IsEncrypted()) {
        // The listing itself is protected: ask, and read it again with the password.
        int opened = 0;
        CDlgPassword dialog;
        // The password is kept in m_password for later extraction and is also passed to Open as a
        // narrow ANSI string, which is deleted right after the call.
        if (dialog.Ask(m_hwnd) == IDOK) {
            m_password = dialog.GetPassword();
            m_archive.SetPassword(m_password.c_str());
            char* narrow = ToMultiByteString(m_password.c_str(), vek::platform::VEK_CP_ACP);
            opened = m_archive.Open(path.c_str(), narrow != nullptr ? narrow : "");
            delete[] narrow;
        }
        // A second open that fails outright leaves no archive at all: that, too, is a wrong
        // password to the user, never a listing of nothing.
        if (!opened || (EntryCount() == 0 && m_archive.IsEncrypted())) {
            ShowMessageBox(m_hwnd, L"암호가 틀리거나 압축풀 파일이 없습니다.", GetProgramTitle());
            UpdateCommandStates();
            return 0;
        }
    }

    SVekEntryList* entries = m_archive.GetExtractor()->GetEntryList();
    // The time from here to the trace below measures how long it takes to set up the list.
    DWORD started = ::GetTickCount();
    ::SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    int64_t total = 0;
    // Entries of unknown size are left out of the total.
    for (int i = 0; i < entries->count; ++i) {
        const SVekEntry* entry = entries->At(i);
        if (entry != nullptr && entry->size != VEK_UNKNOWN_SIZE) {
            // Sizes come from the archive and may be anything: the sum stops at the largest
            // value rather than wrapping into a negative total.
            uint64_t room = static_cast<uint64_t>(INT64_MAX - total);
            // For example, with total = INT64_MAX - 10 and a size of 20, room is 10, so total
            // becomes INT64_MAX.
            total = entry->size >= room ? INT64_MAX : total + static_cast<int64_t>(entry->size);
        }
    }
    // The rows are the entries themselves: the list asks for the texts of the rows it shows
    // (LVN_GETDISPINFO), so an archive of a hundred thousand entries lists as fast as the
    // library reads it, and every row reads exactly as an inserted one would.
    m_listedRows = listEntries ? entries->count : 0;
    ::SendMessageW(m_list, LVM_SETITEMCOUNT, m_listedRows, 0);
    ::SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_list, nullptr, TRUE);
    // The unsigned subtraction of tick counts still gives the elapsed milliseconds when
    // GetTickCount wraps between the two reads.
    DebugTrace(L"Addto ListControl:%dms", static_cast<int>(::GetTickCount() - started));

    // The path and name are stored only after a successful listing, so later reopening by code
    // page and the extraction target both use the archive on screen.
    m_archivePath = path;
    m_archiveName = GetFileNamePart(path);
    UpdateTitle(path);
    // Pane 1 shows the file and folder counts and the total size; pane 0 is left for the selection
    // count.
    SetStatusText(1, L"파일 갯수: " + FormatCount(entries->fileCount) + L"개  폴더 갯수: " +
                         FormatCount(entries->folderCount) + L"개  전체 크기: " +
                         FormatSize(total));
    UpdateCommandStates();
    return 1;
}

// Empties everything OpenArchive fills: the rows, the archive, the path, name and password, the
// title and both panes, and updates the extract button. m_listedRows goes to zero first, so a cell
// request during the close finds no row.
void CChildView::CloseArchive() {
    m_listedRows = 0;
    m_archive.Close();
    if (m_list != nullptr) {
        ::SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
        ::SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
        ::SendMessageW(m_list, LVM_SETITEMCOUNT, 0, 0);
        ::SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(m_list, nullptr, TRUE);
    }
    m_archivePath.clear();
    m_archiveName.clear();
    m_password.clear();
    UpdateTitle(L"");
    SetStatusText(0, L"");
    SetStatusText(1, L"");
    UpdateCommandStates();
}

void CChildView::UpdateTitle(const std::wstring& path) {
    ::SetWindowTextW(MainWindow(), FormatWindowTitle(path).c_str());
}

// Does nothing until a status bar handle is set.
void CChildView::SetStatusText(int pane, const std::wstring& text) {
    if (m_statusBar != nullptr) {
        ::SendMessageW(m_statusBar, SB_SETTEXTW, pane, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

// Runs from the selection timer. For example, 1234 selected rows show as 1,234 followed by the
// label, and no selection clears pane 0.
void CChildView::UpdateSelectionCount() {
    if (m_list == nullptr) {
        return;
    }
    int64_t count = static_cast<int64_t>(::SendMessageW(m_list, LVM_GETSELECTEDCOUNT, 0, 0));
    SetStatusText(0, count > 0 ? FormatCount(count) + L" 개체가 선택됨" : std::wstring());
}

// Only the toolbar's extract button is updated here, from IsCommandEnabled.
void CChildView::UpdateCommandStates() {
    if (m_toolbar != nullptr) {
        ::SendMessageW(m_toolbar, TB_ENABLEBUTTON, ID_EXTRACT,
                       MAKELPARAM(IsCommandEnabled(ID_EXTRACT) ? TRUE : FALSE, 0));
    }
}

// Extract needs an open archive with at least one entry. Every id other than extract and settings
// counts as enabled.
bool CChildView::IsCommandEnabled(UINT id) const {
    switch (id) {
        case ID_EXTRACT:
            return m_archive.GetExtractor() != nullptr && EntryCount() > 0;
        case ID_SETTINGS:
            // Only once the settings dialog exists: a command that would do nothing is grey.
            return static_cast<bool>(GetMaintenanceTasks().showSettingsDialog);
        default:
            return true;
    }
}

// Returns true for the ids it owns, even when the command ends up doing nothing, so WM_COMMAND
// stops there; any other id goes on to DefWindowProcW.
bool CChildView::OnCommand(UINT id) {
    switch (id) {
        case ID_FILE_OPEN_ARCHIVE:
            ShowOpenDialog();
            return true;
        case ID_FILE_CLOSE_ARCHIVE:
            CloseArchive();
            return true;
        case ID_EXTRACT:
            // Accelerators reach here whatever the menu shows: check again.
            if (IsCommandEnabled(ID_EXTRACT)) {
                ExtractArchive(0, 0, 0, L"");
            }
            return true;
        case ID_SELECT_ALL:
            SelectAll();
            return true;
        case ID_CODEPAGE:
            ShowCodePageMenu();
            return true;
        case ID_SETTINGS:
            if (IsCommandEnabled(ID_SETTINGS)) {
                GetMaintenanceTasks().showSettingsDialog(MainWindow());
                // The settings are written to the registry as soon as the dialog returns.
                CRegistrySettingsStorage storage;
                GetSettings().Save(&storage);
            }
            return true;
        default:
            return false;
    }
}

// Index -1 in LVM_SETITEMSTATE selects every row in one call; redraw is switched off around it so
// the list repaints once.
void CChildView::SelectAll() {
    ::SetFocus(m_list);
    ::SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    ::SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(&item));
    ::SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_list, nullptr, TRUE);
}

// A 2600-character buffer receives the chosen path, and a cancelled dialog opens nothing.
void CChildView::ShowOpenDialog() {
    std::vector<wchar_t> file(2600, L'\0');
    // The entries alternate display text and pattern list, each ending in a null; the literal's
    // own terminator supplies the final null that ends the list.
    static const wchar_t kFilters[] =
        L"압축 파일\0"
        L"*.zip;*.rar;*.alz;*.cbr;*.cbz;*.tar;*.7z;*.lzh;*.lha;*.001;*.hv3;*.gz;*.bz2;*.tgz;*.tbz;"
        L"*.tbz2;*.iso;*.cab;*.zip\0"
        L"All Files\0*.*\0";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_hwnd;
    dialog.lpstrFilter = kFilters;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER |
                   OFN_ENABLESIZING | OFN_DONTADDTORECENT;
    if (::GetOpenFileNameW(&dialog)) {
        OpenArchive(file.data(), 1);
    }
}

// Builds a popup with one item per code page choice, in table order and with ids counting up from
// ID_CODEPAGE_FIRST, the current choice checked, followed by a toggle for saving the choice. The
// caller must destroy the menu.
HMENU CChildView::CreateCodePageMenu() const {
    HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr) {
        return nullptr;
    }
    const AppSettings& settings = GetSettings();
    UINT row = 0;
    for (const SVekCodePageChoice& choice : g_vekCodePageChoices) {
        UINT flags = MF_STRING | (choice.codePage == settings.nCodePage ? MF_CHECKED : 0);
        ::AppendMenuW(menu, flags, ID_CODEPAGE_FIRST + row, choice.label);
        ++row;
    }
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (settings.bSaveCodepage != 0 ? MF_CHECKED : 0),
                  ID_CODEPAGE_SAVE, L"코드 페이지 설정 저장하기");
    return menu;
}

void CChildView::ShowCodePageMenu() {
    HMENU menu = CreateCodePageMenu();
    if (menu == nullptr) {
        return;
    }
    // Below the toolbar's code page button, its left edges aligned.
    POINT at = {0, 0};
    RECT button = {};
    if (m_toolbar != nullptr &&
        ::SendMessageW(m_toolbar, TB_GETRECT, ID_CODEPAGE, reinterpret_cast<LPARAM>(&button))) {
        at.x = button.left;
        at.y = button.bottom;
        ::ClientToScreen(m_toolbar, &at);
    } else {
        ::GetCursorPos(&at);
    }
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and 0 when the menu is
    // dismissed.
    UINT chosen = static_cast<UINT>(
        ::TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD,
                           at.x, at.y, m_hwnd, nullptr));
    ::DestroyMenu(menu);
    if (chosen != 0) {
        OnCodePageChoice(chosen);
    }
}

// The save item only toggles the flag. A code page item is turned back into a table index, so
// ID_CODEPAGE_FIRST + 2 picks the third choice, and ids outside the table are ignored.
void CChildView::OnCodePageChoice(UINT id) {
    AppSettings& settings = GetSettings();
    if (id == ID_CODEPAGE_SAVE) {
        settings.bSaveCodepage = settings.bSaveCodepage != 0 ? 0 : 1;
        return;
    }
    if (id < ID_CODEPAGE_FIRST || id >= ID_CODEPAGE_FIRST + std::size(g_vekCodePageChoices)) {
        return;
    }
    settings.nCodePage = g_vekCodePageChoices[id - ID_CODEPAGE_FIRST].codePage;
    UpdateCodePageButtonText();
    // The names are read again in the new code page.
    const std::wstring path = m_archivePath;
    // The path is copied because both OpenArchive and CloseArchive empty m_archivePath. If the
    // file is gone, or nothing was open, the view is only cleared.
    if (IsExistingFile(path)) {
        OpenArchive(path, 1);
    } else {
        CloseArchive();
    }
}

// Sets the code page button's text, lets the toolbar resize itself, and tells the parent that the
// toolbar's size changed.
void CChildView::UpdateCodePageButtonText() {
    if (m_toolbar == nullptr) {
        return;
    }
    std::wstring text =
        std::wstring(L"코드 페이지 설정: ") + GetCodePageLabel(GetSettings().nCodePage);
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT;
    info.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(m_toolbar, TB_SETBUTTONINFOW, ID_CODEPAGE, reinterpret_cast<LPARAM>(&info));
    ::SendMessageW(m_toolbar, TB_AUTOSIZE, 0, 0);
    if (m_hwnd != nullptr) {
        ::SendMessageW(::GetParent(m_hwnd), WM_MARLOX_TOOLBAR_RESIZED, 0, 0);
    }
}

// On activation, extracts the first selected entry alone to the temporary folder through the
// progress dialog, then asks the shell to open the extracted file. Folders and a failed or
// cancelled extraction stop the process.
void CChildView::OpenSelectedEntry() {
    int row = static_cast<int>(
        ::SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    IVekExtractor* extractor = m_archive.GetExtractor();
    const SVekEntry* entry =
        row >= 0 && extractor != nullptr ? extractor->GetEntryList()->At(row) : nullptr;
    if (entry == nullptr || entry->IsFolder()) {
        return;
    }
    wchar_t temporary[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
    // GetTempPathW returns 0 on failure and a length above MAX_PATH when the path does not fit;
    // either case stops here.
    if (length == 0 || length > MAX_PATH) {
        return;
    }
    const std::wstring folder(temporary, length);
    const std::wstring name = entry->name;
    // The archive's selection is replaced by this single row, which is what the progress dialog
    // extracts.
    m_archive.Selection().assign(1, row);
    CDlgProgress progress(m_hwnd);
    progress.SetArchive(&m_archive);
    progress.SetTarget(folder);
    progress.SetPassword(m_password);
    progress.SetDetached(0);
    if (progress.Run() != IDOK) {
        return;
    }
    // A result of 32 or less counts as a failure to open the file.
    if (ShellOpen(m_hwnd, JoinPath(folder, name)) <= 32) {
        ShowMessageBox(m_hwnd, L"이 파일과 연결된 프로그램이 없습니다.", GetAppName());
    }
}

// Extracts the selected rows, or every row when none is selected, to a folder found in one of
// three ways. automaticTarget derives the folder from target, explicitTarget takes target (or the
// automatic folder when target is empty), and otherwise the user picks one, starting next to the
// archive. detached puts the progress dialog under the desktop and shows errors without an owner.
// Returns 1 only when the progress dialog ends with IDOK.
int CChildView::ExtractArchive(int detached, int automaticTarget, int explicitTarget,
                               const std::wstring& target) {
    if (m_archive.GetExtractor() == nullptr || EntryCount() == 0) {
        return 0;
    }
    std::wstring folder;
    if (automaticTarget) {
        folder = GetAutoTargetPath(target);
    } else if (explicitTarget) {
        folder = target.empty() ? GetAutoTargetPath(L"") : target;
    } else {
        CDlgSelectTargetDirectory dialog;
        dialog.SetInitialPath(JoinPath(GetParentFolder(m_archivePath), GetBaseName(m_archivePath)));
        if (dialog.Ask(m_hwnd) != IDOK) {
            return 0;
        }
        folder = dialog.GetPath();
    }
    // The rows are never sorted, so row i is entry i; no selected row extracts everything.
    std::vector<int>& selection = m_archive.Selection();
    selection.clear();
    // LVM_GETNEXTITEM starting from -1 finds the first selected row and then each one after row,
    // until it returns -1.
    for (int row = -1;
         (row = static_cast<int>(::SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                                LVNI_SELECTED))) >= 0;) {
        selection.push_back(row);
    }
    CDlgProgress progress(detached ? ::GetDesktopWindow() : m_hwnd);
    progress.SetArchive(&m_archive);
    progress.SetTarget(folder);
    progress.SetPassword(m_password);
    progress.SetDetached(detached);
    if (progress.Run() == IDOK) {
        return 1;
    }
    // A failed or cancelled run shows the error list only when the dialog collected error text.
    if (!progress.GetErrorText().empty()) {
        CDlgErrMsg errors(progress.GetErrorText());
        errors.Show(detached ? nullptr : m_hwnd);
    }
    return 0;
}

// Derives an extraction folder from base, the archive's path and its entries; with no archive
// open, base comes back unchanged.
std::wstring CChildView::GetAutoTargetPath(const std::wstring& base) {
    IVekExtractor* extractor = m_archive.GetExtractor();
    if (extractor == nullptr) {
        return base;
    }
    std::wstring result = ::GetAutoTargetPath(base, m_archivePath, *extractor->GetEntryList());
    DebugTrace(L"GetAutoTargetPath()-%ls", result.c_str());
    return result;
}

// Shows and paints the main window immediately, then handles the queued messages so it is drawn
// before a long open.
void CChildView::ShowMainWindow() {
    HWND main = MainWindow();
    ::ShowWindow(main, SW_SHOW);
    ::UpdateWindow(main);
    PumpQueuedMessages();
}

// Reads the whole file into content. It returns false when the file cannot be opened, its size is
// unknown or above 64 MB, or fewer bytes arrive than expected; an empty file succeeds with empty
// content. The size limit also keeps the DWORD count given to ReadFile in range.
bool CChildView::ReadParameterFile(const std::wstring& path, std::vector<uint8_t>* content) {
    // Read without sharing, as the shell extension's writer has finished with it.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size = {};
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart <= kMaxParameterFileSize;
    if (ok) {
        content->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = content->empty() || (::ReadFile(file, content->data(),
                                             static_cast<DWORD>(content->size()), &read, nullptr) &&
                                  read == content->size());
    }
    ::CloseHandle(file);
    return ok;
}

void CChildView::ShowMessage(const std::wstring& text) {
    ShowMessageBox(m_hwnd, text, GetAppName());
}

// Posted rather than sent, so the close happens after the current handler has returned.
void CChildView::PostCloseRequest() {
    ::PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
}

// The text goes in as an argument rather than as the format, so a % inside it is printed as it is.
void CChildView::Trace(const std::wstring& text) {
    DebugTrace(L"%ls", text.c_str());
}
