// The main window as a user meets it: its menu, shortcuts, toolbar, status bar and list columns,
// where it opens on the screen, and what it remembers of its position.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/logic/app_settings.h"
#include "app/win32/main_frame.h"
#include "app/win32/maintenance_tasks.h"
#include "app/win32/window_test_support.h"
#include "resources/resource.h"
#include "support/scratch.h"

namespace {

using wintest::FrameTest;

struct SMenuItem {
    const wchar_t* text;
    UINT id;
};

// Compares the menu bar by position: each popup's title, then each item's text and command ID, so
// a reordered item fails as well as a renamed one.
TEST_F(FrameTest, MenuItemsCarryTheirTextsShortcutsAndCommands) {
    HMENU menu = ::GetMenu(m_frame->GetHwnd());
    ASSERT_NE(menu, nullptr);
    const wchar_t* popups[] = {L"파일(&F)", L"압축(&C)", L"설정(&S)", L"도움말(&H)"};
    const std::vector<std::vector<SMenuItem>> items = {
        {{L"열기\tCtrl+O", ID_FILE_OPEN_ARCHIVE},
         {L"닫기\tF4", ID_FILE_CLOSE_ARCHIVE},
         {L"끝내기(&X)", ID_APP_EXIT}},
        {{L"압축 풀기\tCtrl+E", ID_EXTRACT}, {L"모두 선택\tCtrl+A", ID_SELECT_ALL}},
        {{L"환경 설정\tF5", ID_SETTINGS}},
        {{L"프로그램 정보(&A)...", ID_APP_ABOUT}, {L"저작권 정보", ID_LICENSE}},
    };
    // Exactly four popups; asserted so the loop below never reads past the popups and items
    // arrays.
    ASSERT_EQ(::GetMenuItemCount(menu), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wintest::MenuItemText(menu, i), popups[i]);
        HMENU popup = ::GetSubMenu(menu, i);
        ASSERT_NE(popup, nullptr);
        // The item count is asserted before the inner loop so that items[i][j] and position j
        // refer to the same entry; i is streamed to name the popup that failed.
        ASSERT_EQ(::GetMenuItemCount(popup), static_cast<int>(items[i].size())) << i;
        for (size_t j = 0; j < items[i].size(); ++j) {
            EXPECT_EQ(wintest::MenuItemText(popup, static_cast<int>(j)), items[i][j].text);
            EXPECT_EQ(::GetMenuItemID(popup, static_cast<int>(j)), items[i][j].id);
        }
    }

    // The shortcut table the frame translates with.
    HACCEL table = ::LoadAcceleratorsW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    // The buffer holds eight entries, more than the five expected, so an extra entry shows up as a
    // wrong count instead of being cut off.
    ACCEL keys[8] = {};
    ASSERT_EQ(::CopyAcceleratorTableW(table, keys, 8), 5);
    struct SKey {
        WORD key;
        bool control;
        WORD command;
    };
    // Same order as the table, and the same keys the menu texts above announce: Ctrl+O, F4,
    // Ctrl+E, Ctrl+A and F5.
    const SKey expected[] = {{'O', true, ID_FILE_OPEN_ARCHIVE},
                             {VK_F4, false, ID_FILE_CLOSE_ARCHIVE},
                             {'E', true, ID_EXTRACT},
                             {'A', true, ID_SELECT_ALL},
                             {VK_F5, false, ID_SETTINGS}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(keys[i].key, expected[i].key) << i;
        EXPECT_EQ(keys[i].cmd, expected[i].command) << i;
        EXPECT_EQ((keys[i].fVirt & FCONTROL) != 0, expected[i].control) << i;
        // Every entry must be a virtual-key entry, so 'O' and 'E' are compared as key codes, not
        // as typed characters.
        EXPECT_NE(keys[i].fVirt & FVIRTKEY, 0) << i;
    }
}

TEST_F(FrameTest, ShortcutsAreTranslatedByTheFrameBeforeTheList) {
    // The listing fixture gives four rows, so the close below can be seen emptying the list.
    ASSERT_EQ(m_view->OpenArchive(test::Fixture(L"window\\listing.zip"), 1), 1);
    ASSERT_EQ(wintest::ListRowCount(m_list), 4);
    // F4 pressed in the list: the frame's table turns it into the close command.
    MSG key = {m_list, WM_KEYDOWN, VK_F4, 0x003E0001, 0, {0, 0}};
    // True here means the key became a command, and the close has already run by the time the call
    // returns: the rows and the archive path are gone.
    EXPECT_TRUE(m_frame->TranslateAccelerators(&key));
    EXPECT_EQ(wintest::ListRowCount(m_list), 0);
    EXPECT_EQ(m_view->GetArchivePath(), L"");
    // A key without a shortcut goes on to the list.
    MSG plain = {m_list, WM_KEYDOWN, VK_DOWN, 0x00500001, 0, {0, 0}};
    // False: the frame did not use the key, so its caller still has to dispatch it to the list.
    EXPECT_FALSE(m_frame->TranslateAccelerators(&plain));
}

TEST_F(FrameTest, ToolbarButtonsImagesAndStatusPanes) {
    HWND toolbar = m_frame->GetToolbar();
    // Exactly four buttons; the loop reads the expected table by the same index.
    ASSERT_EQ(::SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 4);
    struct SButton {
        int command;
        int image;
        const wchar_t* text;
        bool showsText;
        bool dropDown;
    };
    // The code page button's label carries the current setting and has a drop-down arrow; the
    // about button has an image but no visible text.
    const SButton expected[] = {
        {ID_FILE_OPEN_ARCHIVE, 0, L"열기", true, false},
        {ID_EXTRACT, 1, L"압축 풀기", true, false},
        {ID_CODEPAGE, 2, L"코드 페이지 설정: 기본", true, true},
        {ID_APP_ABOUT, 3, L"", false, false},
    };
    for (int i = 0; i < 4; ++i) {
        TBBUTTON button = {};
        // TB_GETBUTTON takes the button's index, while ToolbarButtonText below looks the text up
        // by command ID.
        ASSERT_TRUE(::SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button)));
        EXPECT_EQ(button.idCommand, expected[i].command);
        EXPECT_EQ(button.iBitmap, expected[i].image);
        EXPECT_EQ((button.fsStyle & BTNS_SHOWTEXT) != 0, expected[i].showsText) << i;
        EXPECT_EQ((button.fsStyle & BTNS_DROPDOWN) != 0, expected[i].dropDown) << i;
        EXPECT_EQ(wintest::ToolbarButtonText(toolbar, expected[i].command), expected[i].text) << i;
    }

    // Four 24 x 24 images (96 DPI); the top-left pixel's colour lets the background through.
    HIMAGELIST images =
        reinterpret_cast<HIMAGELIST>(::SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 4);
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(images, &width, &height);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 24);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // The canvas is created from the screen DC, which is released at once because it is needed
    // only for creating the bitmap.
    HBITMAP canvas = ::CreateCompatibleBitmap(screen, 24, 24);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, canvas);
    for (int image = 0; image < 4; ++image) {
        RECT all = {0, 0, 24, 24};
        // Each image is drawn on a fresh green fill, so every image is checked against the same
        // background.
        HBRUSH green = ::CreateSolidBrush(RGB(0, 255, 0));
        ::FillRect(dc, &all, green);
        ::DeleteObject(green);
        ImageList_Draw(images, image, dc, 0, 0, ILD_TRANSPARENT);
        // A corner still green means the transparent drawing let the background through there.
        EXPECT_EQ(::GetPixel(dc, 0, 0), RGB(0, 255, 0)) << "image " << image;
        // The pixel at (12, 14) must be covered, so a fully transparent or empty image fails.
        EXPECT_NE(::GetPixel(dc, 12, 14), RGB(0, 255, 0)) << "image " << image;
    }
    ::SelectObject(dc, old);
    ::DeleteObject(canvas);
    ::DeleteDC(dc);

    HWND status = m_frame->GetStatusBar();
    int edges[4] = {};
    // With room for four edges, the status bar reports two panes: the first ends at 150 pixels and
    // the second, -1, runs to the right edge.
    ASSERT_EQ(::SendMessageW(status, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 2);
    EXPECT_EQ(edges[0], 150);
    EXPECT_EQ(edges[1], -1);
}

// Clicks on the real toolbar (inside its rebar) reach the frame's commands: the about button
// opens the about box, the code page button's arrow its popup.
TEST_F(FrameTest, ToolbarClicksReachTheCommands) {
    // Clicks are sent only once the frame has shown itself.
    ASSERT_TRUE(wintest::PumpUntil([&] { return ::IsWindowVisible(m_frame->GetHwnd()) != 0; }));
    HWND toolbar = m_frame->GetToolbar();
    auto click = [&](int command, bool arrow) {
        RECT button = {};
        ::SendMessageW(toolbar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&button));
        // For the arrow, the click goes 3 pixels inside the button's right edge, into the
        // drop-down part; otherwise it hits the centre. A button spanning x 100 to 160 gets x 157
        // for the arrow and 130 for the body.
        LPARAM at = MAKELPARAM(arrow ? button.right - 3 : (button.left + button.right) / 2,
                               (button.top + button.bottom) / 2);
        ::SendMessageW(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(toolbar, WM_LBUTTONUP, 0, at);
    };
    bool aboutShown = false;
    {
        // The about box is modal, so the button-up message does not return until it closes; the
        // helper's callback finds the box by its title and posts IDOK to close it. The block ends
        // before aboutShown is read.
        wintest::Helper answer([&] {
            HWND about = wintest::WaitForDialog(L"프로그램 정보");
            aboutShown = about != nullptr;
            if (about != nullptr) {
                ::PostMessageW(about, WM_COMMAND, IDOK, 0);
            }
        });
        click(ID_APP_ABOUT, false);
        wintest::PumpFor(100);
    }
    EXPECT_TRUE(aboutShown);

    // Static because the timer callback is a lambda without captures, converted to a TIMERPROC; it
    // is reset at the start of each run.
    static bool s_menuShown;
    s_menuShown = false;
    ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        // The timer fires inside the popup menu's own loop: killing it first makes it fire once,
        // finding a window of the menu class "#32768" proves the popup is up, and EndMenu closes
        // it so the click returns.
        s_menuShown = ::FindWindowW(L"#32768", nullptr) != nullptr;
        ::EndMenu();
    });
    click(ID_CODEPAGE, true);
    wintest::PumpFor(300);
    EXPECT_TRUE(s_menuShown);
    // The menu was closed without a choice, so the code page setting stays 0.
    EXPECT_EQ(GetSettings().nCodePage, 0);
}

TEST_F(FrameTest, ListHasThreeColumnsFullRowSelectionAndNoSorting) {
    EXPECT_EQ(::GetDlgCtrlID(m_list), 999);
    LONG_PTR style = ::GetWindowLongPtrW(m_list, GWL_STYLE);
    // LVS_TYPEMASK isolates the view bits, so only the report view passes, whatever other styles
    // are set.
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_NE(style & LVS_SHOWSELALWAYS, 0);
    EXPECT_NE(style & LVS_NOSORTHEADER, 0);
    EXPECT_NE(::SendMessageW(m_list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT, 0);
    struct SColumn {
        const wchar_t* header;
        int width;
        int format;
    };
    const SColumn columns[] = {
        {L"이름", 300, LVCFMT_LEFT}, {L"크기", 100, LVCFMT_RIGHT}, {L"날짜", 150, LVCFMT_RIGHT}};
    for (int i = 0; i < 3; ++i) {
        wchar_t text[64] = {};
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = text;
        column.cchTextMax = 64;
        // Zero-based column index; the text is copied into the 64-character buffer above.
        ASSERT_TRUE(::SendMessageW(m_list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(std::wstring(text), columns[i].header);
        EXPECT_EQ(column.cx, columns[i].width);
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, columns[i].format);
    }
    LVCOLUMNW fourth = {};
    fourth.mask = LVCF_WIDTH;
    // Asking for a fourth column fails, which limits the list to the three checked above.
    EXPECT_FALSE(::SendMessageW(m_list, LVM_GETCOLUMNW, 3, reinterpret_cast<LPARAM>(&fourth)));
}

TEST_F(FrameTest, TheWindowStaysHiddenUntilTheCommandLineWasHandled) {
    EXPECT_FALSE(::IsWindowVisible(m_frame->GetHwnd()));
    // Right after creation, the window is hidden and has the empty-archive title.
    EXPECT_EQ(wintest::WindowText(m_frame->GetHwnd()), wintest::EmptyTitle());
    // An empty command line: after 100 ms the window shows itself, empty, with the focus on the
    // list.
    ASSERT_TRUE(wintest::PumpUntil([&] { return ::IsWindowVisible(m_frame->GetHwnd()) != 0; }));
    EXPECT_FALSE(::IsZoomed(m_frame->GetHwnd()));
    EXPECT_EQ(wintest::ListRowCount(m_list), 0);
    // The keyboard focus lands on the list, not on the frame or the toolbar.
    EXPECT_EQ(::GetFocus(), m_list);
}

TEST_F(FrameTest, ExtractIsOfferedOnlyForAnOpenArchiveWithEntries) {
    HMENU compress = ::GetSubMenu(::GetMenu(m_frame->GetHwnd()), 1);
    HMENU settings = ::GetSubMenu(::GetMenu(m_frame->GetHwnd()), 2);
    auto menuEnabled = [&](HMENU popup, UINT id) {
        ::SendMessageW(m_frame->GetHwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 1);
        // Either the grey or the disabled flag counts as off.
        return (::GetMenuState(popup, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
    };
    auto buttonEnabled = [&] {
        return ::SendMessageW(m_frame->GetToolbar(), TB_ISBUTTONENABLED, ID_EXTRACT, 0) != 0;
    };
    EXPECT_FALSE(menuEnabled(compress, ID_EXTRACT));
    EXPECT_FALSE(buttonEnabled());
    EXPECT_TRUE(menuEnabled(compress, ID_SELECT_ALL));

    // The recorder catches every message box: neither the empty archive nor the close may raise
    // one, as checked at the end.
    wintest::MessageBoxRecorder boxes;
    // The empty archive opens but has no entries, so extract stays off in the menu and on the
    // toolbar.
    ASSERT_EQ(m_view->OpenArchive(test::Fixture(L"window\\empty.zip"), 1), 1);
    EXPECT_FALSE(menuEnabled(compress, ID_EXTRACT));
    EXPECT_FALSE(buttonEnabled());

    ASSERT_EQ(m_view->OpenArchive(test::Fixture(L"window\\listing.zip"), 1), 1);
    EXPECT_TRUE(menuEnabled(compress, ID_EXTRACT));
    EXPECT_TRUE(buttonEnabled());

    ::SendMessageW(m_frame->GetHwnd(), WM_COMMAND, ID_FILE_CLOSE_ARCHIVE, 0);
    EXPECT_FALSE(menuEnabled(compress, ID_EXTRACT));
    EXPECT_FALSE(buttonEnabled());
    EXPECT_TRUE(boxes.Boxes().empty());

    // The settings command waits for its dialog: grey until there is one.
    EXPECT_FALSE(menuEnabled(settings, ID_SETTINGS));
    int shown = 0;
    // Installing a dialog callback is enough to enable the item, and the command calls it once
    // with the frame.
    GetMaintenanceTasks().showSettingsDialog = [&](HWND) { ++shown; };
    EXPECT_TRUE(menuEnabled(settings, ID_SETTINGS));
    ::SendMessageW(m_frame->GetHwnd(), WM_COMMAND, ID_SETTINGS, 0);
    // Cleared right after the command, so later tests find no settings dialog.
    GetMaintenanceTasks().showSettingsDialog = nullptr;
    EXPECT_EQ(shown, 1);
}

TEST_F(FrameTest, OpensWhereTheStoredRectangleFitsTheMonitorWorkArea) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT work = monitor.rcWork;
    // The work area must be at least 800 x 700, so that every expected rectangle below fits inside
    // it.
    ASSERT_GE(work.right - work.left, 800);
    ASSERT_GE(work.bottom - work.top, 700);
    struct SCase {
        SWindowRect stored;
        SWindowRect expected;
    };
    // Worked cases. The first keeps its width of 800 and moves its left edge to work.left. The
    // second grows from 200 x 100 to 400 x 300 and keeps its top-left corner. The third is 600 x
    // 400 and is pushed in so that its right and bottom edges meet the work area's. The fourth is
    // taller than the work area, so it takes the work area's top and bottom and keeps its width of
    // 600.
    const SCase cases[] = {
        // Left of every monitor (a monitor that is gone): back at the left edge, same size.
        {{-2000, 100, -1200, 700}, {work.left, 100, work.left + 800, 700}},
        // Too small: 400 x 300 at least, grown to the right and down.
        {{100, 100, 300, 200}, {100, 100, 500, 400}},
        // Out at the bottom right: moved in, same size.
        {{work.right - 100, work.bottom - 50, work.right + 500, work.bottom + 350},
         {work.right - 600, work.bottom - 400, work.right, work.bottom}},
        // Taller than the work area: its top and bottom.
        {{10, -50, 610, work.bottom + 300}, {10, work.top, 610, work.bottom}},
    };
    for (const SCase& c : cases) {
        // The placement function is checked on its own first, then through the settings and a
        // newly created frame, which must open at the same rectangle.
        SWindowRect placed = PlaceMainWindow(c.stored);
        EXPECT_EQ(placed.left, c.expected.left);
        EXPECT_EQ(placed.top, c.expected.top);
        EXPECT_EQ(placed.right, c.expected.right);
        EXPECT_EQ(placed.bottom, c.expected.bottom);

        AppSettings& settings = GetSettings();
        settings.nWindowL = c.stored.left;
        settings.nWindowT = c.stored.top;
        settings.nWindowR = c.stored.right;
        settings.nWindowB = c.stored.bottom;
        // The frame reads the stored rectangle while it is created, so the settings are filled in
        // before this call.
        CreateFrame(L"");
        RECT actual = {};
        ::GetWindowRect(m_frame->GetHwnd(), &actual);
        EXPECT_EQ(actual.left, c.expected.left);
        EXPECT_EQ(actual.top, c.expected.top);
        EXPECT_EQ(actual.right, c.expected.right);
        EXPECT_EQ(actual.bottom, c.expected.bottom);
    }
}

TEST_F(FrameTest, RemembersTheNormalRectangleAndWhetherItClosedMaximised) {
    HWND frame = m_frame->GetHwnd();
    ASSERT_TRUE(wintest::PumpUntil([&] { return ::IsWindowVisible(frame) != 0; }));
    ::MoveWindow(frame, 50, 60, 700, 500, TRUE);
    const AppSettings& settings = GetSettings();
    EXPECT_EQ(settings.nWindowL, 50);
    EXPECT_EQ(settings.nWindowT, 60);
    EXPECT_EQ(settings.nWindowR, 750);
    EXPECT_EQ(settings.nWindowB, 560);

    // Maximised and minimised rectangles are not the window's own: the normal one stays. (No
    // messages are handled while maximised: without a window manager on the test's X server,
    // Wine takes the maximised state back as soon as it reads the server's events.)
    ::ShowWindow(frame, SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(frame));
    EXPECT_EQ(settings.nWindowL, 50);
    EXPECT_EQ(settings.nWindowB, 560);
    ::ShowWindow(frame, SW_RESTORE);
    ::ShowWindow(frame, SW_MAXIMIZE);
    ASSERT_TRUE(::IsZoomed(frame));
    EXPECT_EQ(settings.nWindowL, 50);
    EXPECT_EQ(settings.nWindowR, 750);
    // Destroying the frame writes the maximised flag, while the rectangle stays the normal one
    // from before the minimise.
    m_frame.reset();
    EXPECT_EQ(settings.bIsMaximized, 1);
    EXPECT_EQ(settings.nWindowT, 60);
    EXPECT_EQ(settings.nWindowB, 560);

    CreateFrame(L"");
    ASSERT_TRUE(wintest::PumpUntil([&] { return ::IsWindowVisible(m_frame->GetHwnd()) != 0; }));
    // The next start opens in the normal state at the remembered place.
    EXPECT_FALSE(::IsZoomed(m_frame->GetHwnd()));
    RECT reopened = {};
    ::GetWindowRect(m_frame->GetHwnd(), &reopened);
    EXPECT_EQ(reopened.left, 50);
    EXPECT_EQ(reopened.bottom, 560);
    m_frame.reset();
    // This time it closed in the normal state, so the flag goes back to 0.
    EXPECT_EQ(settings.bIsMaximized, 0);
}

TEST(ToolbarImages, TheDrawnSizeNearestTheScreensDpi) {
    // The cases fix the steps: 110 DPI still gives 24, 120 already 32, 144 still 32, and 168
    // already 48.
    const int cases[][2] = {{96, 24}, {110, 24}, {120, 32}, {144, 32}, {168, 48}, {192, 48}};
    for (const auto& c : cases) {
        EXPECT_EQ(ToolbarImageSize(c[0]), c[1]) << c[0] << " DPI";
    }
}

}  // namespace
