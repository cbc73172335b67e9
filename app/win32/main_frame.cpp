/*
 * Builds and runs the main window. It registers the frame's window class and places the window
 * from the stored rectangle against a monitor's work area. On WM_CREATE it builds a rebar holding
 * the toolbar, a status bar and the client view, and shares the bars' handles with the view.
 * Commands go to the view first, and only the ones it declines are served here; menu items are
 * enabled by asking the view. Size and move messages lay out the children and record the normal
 * window rectangle in the settings, which Create reads on the next start.
 */
#include "app/win32/main_frame.h"

#include <cwchar>
#include <iterator>

#include "app/logic/app_settings.h"
#include "app/win32/about_dlg.h"
#include "app/win32/dlg_license.h"
#include "app/win32/module_folder.h"
#include "app/win32/object_window.h"
#include "resources/resource.h"

namespace {

const wchar_t kFrameClass[] = L"MarloxMainFrame";
// Child window identifiers of the frame's bars and its client view.
constexpr UINT kRebarId = 0xE81B;
constexpr UINT kToolbarId = 0xE800;
constexpr UINT kStatusBarId = 0xE801;
constexpr UINT kViewId = 0xE900;

// The about button shows no text; its tooltip says what it does.
const wchar_t kAboutTip[] = L"프로그램 정보";

// Falls back to 96 when there is no screen device context or it reports no positive DPI, so
// scaling never starts from zero or a negative value.
int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen != nullptr) {
        ::ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : 96;
}

// Gives 0 for a null or unqueryable window, so Layout treats a missing bar as taking no room.
int HeightOf(HWND window) {
    RECT rect = {};
    if (window == nullptr || !::GetWindowRect(window, &rect)) {
        return 0;
    }
    return rect.bottom - rect.top;
}

}  // namespace

// Scales the 24-pixel base to the DPI and snaps the result to a drawn size. At 110 DPI the result
// is 28, so 24 is used; at 144 DPI it is 36, so 32; at 168 DPI it is 42, so 48.
int ToolbarImageSize(int dpi) {
    int wanted = ::MulDiv(24, dpi, 96);
    if (wanted <= 28) {
        return 24;
    }
    return wanted <= 40 ? 32 : 48;
}

// Takes the work area of the monitor nearest the stored rectangle, else the primary work area,
// else the full screen size, and lets FitWindowRect adjust the rectangle against it.
SWindowRect PlaceMainWindow(SWindowRect stored) {
    RECT rect = {stored.left, stored.top, stored.right, stored.bottom};
    RECT work = {};
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    HMONITOR nearest = ::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    if (nearest != nullptr && ::GetMonitorInfoW(nearest, &monitor)) {
        work = monitor.rcWork;
    } else if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    return FitWindowRect(stored, SWindowRect{work.left, work.top, work.right, work.bottom});
}

CMainFrame::~CMainFrame() {
    if (m_hwnd != nullptr) {
        ::DestroyWindow(m_hwnd);
    }
}

// The icons are loaded with LR_SHARED, so the system owns them and they are not destroyed here.
// The class is registered only once per process: a later frame finds it through GetClassInfoExW
// and keeps the first frame's icons.
bool CMainFrame::Create(const std::wstring& rawCommandLine) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    m_icon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                             ::GetSystemMetrics(SM_CXICON),
                                             ::GetSystemMetrics(SM_CYICON), LR_SHARED));
    m_smallIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                  IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                  ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    if (!::GetClassInfoExW(instance, kFrameClass, &windowClass)) {
        // Set again because the failed lookup may have changed the structure.
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &ObjectWindowProc<CMainFrame>;
        windowClass.hInstance = instance;
        windowClass.hIcon = m_icon;
        windowClass.hIconSm = m_smallIcon;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kFrameClass;
        if (!::RegisterClassExW(&windowClass)) {
            return false;
        }
    }
    const AppSettings& settings = GetSettings();
    SWindowRect place = PlaceMainWindow(
        SWindowRect{settings.nWindowL, settings.nWindowT, settings.nWindowR, settings.nWindowB});
    // Set before CreateWindowExW, since that call sends WM_CREATE, and OnCreate creates the view
    // before it returns.
    m_view.SetRawCommandLine(rawCommandLine);
    HMENU menu = ::LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // Created without WS_VISIBLE, so Create does not itself show the window.
    HWND created = ::CreateWindowExW(0, kFrameClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                     place.left, place.top, place.right - place.left,
                                     place.bottom - place.top, nullptr, menu, instance, this);
    if (created == nullptr) {
        // A failed creation leaves the menu attached to no window, so it is freed here.
        if (menu != nullptr) {
            ::DestroyMenu(menu);
        }
        return false;
    }
    ::UpdateWindow(created);
    return true;
}

// Only messages for the frame or one of its descendants are translated, so other top-level windows
// sharing the message loop keep their own keys.
bool CMainFrame::TranslateAccelerators(MSG* msg) {
    if (m_hwnd == nullptr || m_accelerators == nullptr ||
        (msg->hwnd != m_hwnd && !::IsChild(m_hwnd, msg->hwnd))) {
        return false;
    }
    return ::TranslateAcceleratorW(m_hwnd, m_accelerators, msg) != 0;
}

LRESULT CMainFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // Returning -1 makes CreateWindowExW fail and return null, which Create reports as
            // false.
            return OnCreate() ? 0 : -1;
        case WM_SIZE:
            Layout();
            RememberPlacement();
            return 0;
        case WM_MOVE:
            RememberPlacement();
            return 0;
        case WM_SETFOCUS:
            if (m_view.GetHwnd() != nullptr) {
                ::SetFocus(m_view.GetHwnd());
            }
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return 0;
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            return 0;
        case WM_NOTIFY:
            return OnNotify(reinterpret_cast<const NMHDR*>(lParam));
        case WM_MARLOX_TOOLBAR_RESIZED:
            // The band's sizes are recomputed from the toolbar first, because Layout reads the
            // rebar's height.
            UpdateToolbarBand();
            Layout();
            return 0;
        case WM_DESTROY:
            // Taken while the window still exists; the stored rectangle stays the last normal one
            // that RememberPlacement saved.
            GetSettings().bIsMaximized = ::IsZoomed(m_hwnd) ? 1 : 0;
            if (m_quitOnDestroy) {
                ::PostQuitMessage(0);
            }
            return 0;
        case WM_NCDESTROY: {
            // The bars are gone by now; their image list can go too.
            if (m_images != nullptr) {
                ImageList_Destroy(m_images);
                m_images = nullptr;
            }
            // Kept in a local because m_hwnd is cleared below, yet DefWindowProcW still needs the
            // handle. The view's bar handles are cleared too, so the view never uses destroyed
            // windows.
            HWND window = m_hwnd;
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            m_hwnd = nullptr;
            m_toolbar = nullptr;
            m_statusBar = nullptr;
            m_rebar = nullptr;
            m_view.SetToolbar(nullptr);
            m_view.SetStatusBar(nullptr);
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

// Order matters. The bars exist before the view gets their handles, and the code page button's
// text is set before UpdateToolbarBand measures the toolbar. Any failure returns false, which
// fails the window's creation, and m_created is set only after full success.
bool CMainFrame::OnCreate() {
    if (!CreateToolbar() || !CreateStatusBar()) {
        return false;
    }
    m_view.SetToolbar(m_toolbar);
    m_view.SetStatusBar(m_statusBar);
    m_view.UpdateCodePageButtonText();
    UpdateToolbarBand();
    if (!m_view.Create(m_hwnd, kViewId)) {
        return false;
    }
    m_accelerators =
        ::LoadAcceleratorsW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    if (m_accelerators == nullptr) {
        return false;
    }
    m_created = true;
    return true;
}

bool CMainFrame::CreateToolbar() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    m_rebar = ::CreateWindowExW(WS_EX_TOOLWINDOW, REBARCLASSNAMEW, nullptr,
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                                    RBS_VARHEIGHT | RBS_BANDBORDERS | CCS_NODIVIDER | CCS_TOP,
                                0, 0, 0, 0, m_hwnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kRebarId)), instance,
                                nullptr);
    if (m_rebar == nullptr) {
        return false;
    }
    m_toolbar = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_FLAT |
                                      TBSTYLE_LIST | TBSTYLE_TRANSPARENT | TBSTYLE_TOOLTIPS |
                                      CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
                                  0, 0, 0, 0, m_rebar,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kToolbarId)),
                                  instance, nullptr);
    if (m_toolbar == nullptr) {
        return false;
    }
    ::SendMessageW(m_toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    ::SendMessageW(m_toolbar, TB_SETEXTENDEDSTYLE, 0,
                   TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);

    // The images are drawn at 24, 32 and 48 pixels; the screen's DPI picks one, so that they
    // keep their size beside the text on a large-font screen. The top-left pixel's colour is
    // the transparent one.
    int size = ToolbarImageSize(ScreenDpi());
    // Maps the size chosen above to the bitmap drawn at that size.
    UINT bitmap = size == 24 ? IDB_TOOLBAR : (size == 32 ? IDB_TOOLBAR_32 : IDB_TOOLBAR_48);
    m_images = ImageList_LoadImageW(instance, MAKEINTRESOURCEW(bitmap), size, 0, CLR_DEFAULT,
                                    IMAGE_BITMAP, LR_CREATEDIBSECTION);
    if (m_images == nullptr) {
        return false;
    }
    ::SendMessageW(m_toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images));

    // With TBSTYLE_EX_MIXEDBUTTONS, text appears only on buttons with BTNS_SHOWTEXT. The about
    // button has neither that flag nor a label; its string index of -1 means no string.
    const BYTE textStyle = BTNS_AUTOSIZE | BTNS_SHOWTEXT;
    TBBUTTON buttons[] = {
        {0,
         ID_FILE_OPEN_ARCHIVE,
         TBSTATE_ENABLED,
         textStyle,
         {0},
         0,
         reinterpret_cast<INT_PTR>(L"열기")},
        {1,
         ID_EXTRACT,
         TBSTATE_ENABLED,
         textStyle,
         {0},
         0,
         reinterpret_cast<INT_PTR>(L"압축 풀기")},
        {2,
         ID_CODEPAGE,
         TBSTATE_ENABLED,
         static_cast<BYTE>(textStyle | BTNS_DROPDOWN),
         {0},
         0,
         reinterpret_cast<INT_PTR>(L"코드 페이지 설정: ############")},
        {3, ID_APP_ABOUT, TBSTATE_ENABLED, BTNS_AUTOSIZE, {0}, 0, -1},
    };
    if (!::SendMessageW(m_toolbar, TB_ADDBUTTONSW, std::size(buttons),
                        reinterpret_cast<LPARAM>(buttons))) {
        return false;
    }
    ::SendMessageW(m_toolbar, TB_AUTOSIZE, 0, 0);

    REBARBANDINFOW band = {};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_STYLE | RBBIM_CHILD;
    band.fStyle = RBBS_GRIPPERALWAYS | RBBS_CHILDEDGE;
    band.hwndChild = m_toolbar;
    // Index -1 appends the band; a failure here fails OnCreate.
    return ::SendMessageW(m_rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(&band)) != 0;
}

// TB_GETBUTTONSIZE packs the width in the low word and the height in the high word. The band's
// initial width is nine button widths, or the whole toolbar if that is wider. For example, with
// 40-pixel buttons and a 200-pixel toolbar, cx is 360.
void CMainFrame::UpdateToolbarBand() {
    if (m_rebar == nullptr || m_toolbar == nullptr) {
        return;
    }
    DWORD buttonSize = static_cast<DWORD>(::SendMessageW(m_toolbar, TB_GETBUTTONSIZE, 0, 0));
    SIZE whole = {};
    ::SendMessageW(m_toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&whole));
    REBARBANDINFOW band = {};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_CHILDSIZE | RBBIM_IDEALSIZE | RBBIM_SIZE;
    // Every button stays visible; the band asks for room for nine buttons.
    band.cxMinChild = static_cast<UINT>(whole.cx);
    band.cyMinChild = HIWORD(buttonSize);
    band.cxIdeal = 9 * LOWORD(buttonSize);
    band.cx = band.cxIdeal > band.cxMinChild ? band.cxIdeal : band.cxMinChild;
    ::SendMessageW(m_rebar, RB_SETBANDINFOW, 0, reinterpret_cast<LPARAM>(&band));
}

bool CMainFrame::CreateStatusBar() {
    m_statusBar = ::CreateWindowExW(0, STATUSCLASSNAMEW, nullptr,
                                    WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, m_hwnd,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStatusBarId)),
                                    ::GetModuleHandleW(nullptr), nullptr);
    if (m_statusBar == nullptr) {
        return false;
    }
    // Pane 0 (the selection count) is 150 pixels at 96 DPI; pane 1 (the summary) takes the rest.
    int edges[] = {::MulDiv(150, ScreenDpi(), 96), -1};
    return ::SendMessageW(m_statusBar, SB_SETPARTS, std::size(edges),
                          reinterpret_cast<LPARAM>(edges)) != 0;
}

// The rebar and status bar size themselves when sent WM_SIZE, and the view gets the space between
// them, never less than zero high. With a 500-pixel client, a 40-pixel rebar and a 22-pixel status
// bar, the view sits at y 40 and is 438 pixels high.
void CMainFrame::Layout() {
    if (m_hwnd == nullptr) {
        return;
    }
    RECT client = {};
    ::GetClientRect(m_hwnd, &client);
    int top = 0;
    if (m_rebar != nullptr) {
        ::SendMessageW(m_rebar, WM_SIZE, 0, 0);
        top = HeightOf(m_rebar);
    }
    int bottom = client.bottom;
    if (m_statusBar != nullptr) {
        ::SendMessageW(m_statusBar, WM_SIZE, 0, 0);
        bottom -= HeightOf(m_statusBar);
    }
    if (m_view.GetHwnd() != nullptr) {
        ::MoveWindow(m_view.GetHwnd(), 0, top, client.right, bottom > top ? bottom - top : 0, TRUE);
    }
}

void CMainFrame::RememberPlacement() {
    // Only the normal state counts: a minimised or maximised window keeps the rectangle it
    // had before, and that is where it opens next time.
    if (m_hwnd == nullptr || ::IsIconic(m_hwnd) || ::IsZoomed(m_hwnd)) {
        return;
    }
    RECT rect = {};
    if (!::GetWindowRect(m_hwnd, &rect)) {
        return;
    }
    AppSettings& settings = GetSettings();
    // These are screen coordinates of the whole window, the same form Create passes back to
    // CreateWindowExW.
    settings.nWindowL = rect.left;
    settings.nWindowT = rect.top;
    settings.nWindowR = rect.right;
    settings.nWindowB = rect.bottom;
}

void CMainFrame::OnCommand(UINT id) {
    // The view has first say over every command, including ID_APP_ABOUT and ID_APP_EXIT; only the
    // commands it declines reach the switch.
    if (m_view.OnCommand(id)) {
        return;
    }
    switch (id) {
        case ID_APP_EXIT:
            ::SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
            break;
        case ID_APP_ABOUT: {
            CAboutDlg about;
            about.DoModal(m_hwnd);
            break;
        }
        case ID_LICENSE: {
            // The license text is read from license.txt in the program module's folder.
            CDlgLicense license(GetModuleFolder() + L"license.txt");
            license.DoModal(m_hwnd);
            break;
        }
        default:
            break;
    }
}

// Every time a popup opens, each command item in it is enabled or greyed by the view's
// IsCommandEnabled.
void CMainFrame::OnInitMenuPopup(HMENU menu) {
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        UINT id = ::GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1)) {
            continue;  // separators and submenus
        }
        ::EnableMenuItem(menu, id,
                         MF_BYCOMMAND | (m_view.IsCommandEnabled(id) ? MF_ENABLED : MF_GRAYED));
    }
}

LRESULT CMainFrame::OnNotify(const NMHDR* header) {
    // An arrow click on the code page button runs the same command as the button; the arrows of
    // other buttons get TBDDRET_NODEFAULT.
    if (header->hwndFrom == m_toolbar && header->code == TBN_DROPDOWN) {
        auto* dropDown = reinterpret_cast<const NMTOOLBARW*>(header);
        if (dropDown->iItem == ID_CODEPAGE) {
            m_view.OnCommand(ID_CODEPAGE);
            return TBDDRET_DEFAULT;
        }
        return TBDDRET_NODEFAULT;
    }
    if (header->hwndFrom == m_toolbar && header->code == TBN_GETINFOTIPW) {
        // The notification's structure is filled in place, so the header's const is cast away. The
        // text is cut to cchTextMax - 1 characters and then terminated, since wcsncpy does not
        // terminate a truncated copy.
        auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(const_cast<NMHDR*>(header));
        if (tip->iItem == ID_APP_ABOUT && tip->pszText != nullptr && tip->cchTextMax > 0) {
            std::wcsncpy(tip->pszText, kAboutTip, tip->cchTextMax - 1);
            tip->pszText[tip->cchTextMax - 1] = L'\0';
        }
        return 0;
    }
    // The rebar's height changed, so the view below it is moved and resized.
    if (header->hwndFrom == m_rebar && header->code == RBN_HEIGHTCHANGE) {
        Layout();
        return 0;
    }
    return 0;
}
