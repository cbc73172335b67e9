// The archive list as a user reads it: rows, sizes and local dates, the status bar, the title,
// the messages of archives that do not open, the code page choice, the selection count, dropped
// files, the open dialog, and opening one entry.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/logic/app_settings.h"
#include "app/logic/build_info.h"
#include "app/logic/size_format.h"
#include "app/win32/module_folder.h"
#include "app/win32/window_test_support.h"
#include "archive/core/text_conversion.h"
#include "resources/resource.h"
#include "support/manifest.h"
#include "support/scratch.h"

namespace {

using wintest::FrameTest;

// The folder that listing.zip and damaged.zip both hold.
const wchar_t kFolder[] = L"폴더";

// The main window title these tests expect: the archive path, the program name with build number,
// the build date and the architecture.
std::wstring TitleFor(const std::wstring& path) {
    return path + L" - Marlox #1 (" + GetBuildDate() + L", x64)";
}

// Converts UTF-8 to UTF-16 in two calls. The first, with no buffer, returns the length; the second
// fills the string. Because the length is passed explicitly, no terminating null is counted.
std::wstring Widen(const std::string& utf8) {
    int length =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          length);
    return wide;
}

// The rows are "name|size|date", and the folder row has an empty size. The summary total is
// 1,234,567 + 265,433 + 0 = 1,500,000 bytes, which FormatSize shows as 1.4MB.
TEST_F(FrameTest, AZipListsNamesSizesAndLocalTimesWithItsSummaryAndTitle) {
    const std::wstring path = test::Fixture(L"window\\listing.zip");
    wintest::MessageBoxRecorder boxes;
    // The second argument, 1, asks for the rows to be listed. OpenArchive returns 1 when the
    // archive opens.
    ASSERT_EQ(m_view->OpenArchive(path, 1), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    // TZ=KST-9: the times stored as 14:50 and 09:05 local read back as such, with 오후 / 오전.
    const std::vector<std::wstring> expected = {
        std::wstring(kFolder) + L"\\||2009-11-27 오후 02:50",
        std::wstring(kFolder) + L"\\한글 문서.txt|1,234,567|2009-11-27 오후 02:50",
        L"아침.txt|265,433|2009-11-27 오전 09:05",
        L"빈 파일.txt|0|2009-11-27 오후 02:50",
    };
    EXPECT_EQ(wintest::ListRows(m_list), expected);
    EXPECT_EQ(wintest::StatusText(m_frame->GetStatusBar(), 1),
              L"파일 갯수: 3개  폴더 갯수: 1개  전체 크기: 1.4MB");
    // Status part 0 holds the selection count, which is empty while nothing is selected.
    EXPECT_EQ(wintest::StatusText(m_frame->GetStatusBar(), 0), L"");
    EXPECT_EQ(wintest::WindowText(m_frame->GetHwnd()), TitleFor(path));
    EXPECT_EQ(m_view->GetArchiveName(), L"listing.zip");

    // Typing the first letters of a name finds its row (the keyboard's search in the list).
    LVFINDINFOW find = {};
    // LVFI_PARTIAL matches a prefix, and LVFI_WRAP continues from the top. A start of -1 searches
    // from the first row, while a start of 2 begins after row 2.
    find.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
    find.psz = L"아";
    EXPECT_EQ(::SendMessageW(m_list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(&find)),
              2);
    find.psz = L"빈 파";
    EXPECT_EQ(::SendMessageW(m_list, LVM_FINDITEMW, 2, reinterpret_cast<LPARAM>(&find)), 3);
    find.psz = L"없는";
    EXPECT_EQ(::SendMessageW(m_list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(&find)),
              -1);

    // Closing clears the rows, the title, the summary and the stored path together.
    m_view->CloseArchive();
    EXPECT_EQ(wintest::ListRowCount(m_list), 0);
    EXPECT_EQ(wintest::WindowText(m_frame->GetHwnd()), wintest::EmptyTitle());
    EXPECT_EQ(wintest::StatusText(m_frame->GetStatusBar(), 1), L"");
    EXPECT_EQ(m_view->GetArchivePath(), L"");
}

TEST_F(FrameTest, KoreanNamedAlzAndEggSamplesListAsTheirManifestsSay) {
    struct SSample {
        const wchar_t* format;
        const wchar_t* file;
        const char* manifestKey;
    };
    const SSample samples[] = {
        {L"alz", L"alz\\alkegi_deflate_low_10files_korean_dirs.alz",
         "alkegi_deflate_low_10files_korean_dirs.alz"},
        {L"egg", L"egg\\octo_bzip2+deflate_10files_korean_dirs.egg",
         "octo_bzip2+deflate_10files_korean_dirs.egg"},
    };
    for (const SSample& sample : samples) {
        SCOPED_TRACE(sample.manifestKey);
        // The manifest is looked up by format and then by file key. at() throws when the key is
        // absent, which fails the test.
        const std::vector<test::ManifestEntry> manifest =
            test::ReadManifest(sample.format).at(sample.manifestKey);
        wintest::MessageBoxRecorder boxes;
        ASSERT_EQ(m_view->OpenArchive(test::Sample(sample.file), 1), 1);
        EXPECT_TRUE(boxes.Boxes().empty());
        // Every file of the manifest is one row, named with '\' and sized with its groups.
        std::vector<std::wstring> rows;
        // Only rows with a size are compared, because folder rows leave the size column empty.
        for (int row = 0; row < wintest::ListRowCount(m_list); ++row) {
            if (!wintest::ListText(m_list, row, 1).empty()) {
                rows.push_back(wintest::ListText(m_list, row, 0) + L"|" +
                               wintest::ListText(m_list, row, 1));
            }
        }
        std::vector<std::wstring> expected;
        int64_t total = 0;
        for (const test::ManifestEntry& entry : manifest) {
            std::wstring name = Widen(entry.name);
            // The manifest names use '/', but the list shows '\'.
            for (wchar_t& c : name) {
                c = c == L'/' ? L'\\' : c;
            }
            expected.push_back(name + L"|" + FormatCount(static_cast<int64_t>(entry.size)));
            total += static_cast<int64_t>(entry.size);
        }
        EXPECT_EQ(rows, expected);
        const std::wstring summary = wintest::StatusText(m_frame->GetStatusBar(), 1);
        // rfind(..., 0) == 0 is a prefix test. The folder count is left unchecked.
        EXPECT_EQ(summary.rfind(L"파일 갯수: 10개  폴더 갯수: ", 0), 0u) << summary;
        EXPECT_NE(summary.find(L"  전체 크기: " + FormatSize(total)), std::wstring::npos)
            << summary;
    }
}

// An entry without a stored time still shows its size, 17, but its date column stays empty.
TEST_F(FrameTest, AnEntryWithoutATimeHasNoDate) {
    ASSERT_EQ(m_view->OpenArchive(test::Fixture(L"window\\notime.gz"), 1), 1);
    ASSERT_EQ(wintest::ListRowCount(m_list), 1);
    EXPECT_EQ(wintest::ListText(m_list, 0, 1), L"17");
    EXPECT_EQ(wintest::ListText(m_list, 0, 2), L"");
}

TEST_F(FrameTest, ArchivesThatDoNotOpenAreToldAndLeaveTheViewEmpty) {
    // A good archive is opened first, so each failed open below must also clear what was shown.
    ASSERT_EQ(m_view->OpenArchive(test::Fixture(L"window\\listing.zip"), 1), 1);
    struct SCase {
        std::wstring path;
        std::wstring message;
    };
    const std::wstring missing = test::Fixture(L"window\\없는 파일.zip");
    const std::wstring notArchive = test::Fixture(L"plain.bin");
    const SCase cases[] = {
        {missing, L"파일(" + missing + L")을 열 수 없습니다."},
        {notArchive, L"파일(" + notArchive + L")을 열 수 없습니다."},
        {test::Fixture(L"bond\\version-newer.hv3"),
         L"이 파일은 상위버전의 프로그램으로만 열 수 있습니다. 최신 버전으로 업그레이드 하세요"},
        {test::Fixture(L"bond\\scrambled.hv3"),
         L"이 파일은 고착화시킨 HV3파일이며, 압축해제가 불가능한 파일입니다."},
    };
    for (const SCase& c : cases) {
        wintest::MessageBoxRecorder boxes;
        // Each failed open returns 0 and shows exactly one message box.
        EXPECT_EQ(m_view->OpenArchive(c.path, 1), 0) << c.path;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.path;
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        // Titled with the program's title (string 57344), owned by the list view.
        EXPECT_EQ(boxes.Boxes()[0].title, L"Marlox");
        // The box must be owned by the list view rather than the frame.
        EXPECT_EQ(boxes.Boxes()[0].owner, m_view->GetHwnd());
        EXPECT_EQ(wintest::ListRowCount(m_list), 0);
        EXPECT_EQ(wintest::WindowText(m_frame->GetHwnd()), wintest::EmptyTitle());
        EXPECT_EQ(wintest::StatusText(m_frame->GetStatusBar(), 1), L"");
    }
}

// A damaged archive opens with one warning. The rows that could be read are still listed, and the
// title is set.
TEST_F(FrameTest, ADamagedArchiveWarnsAndShowsWhatCouldBeRead) {
    wintest::MessageBoxRecorder boxes;
    const std::wstring path = test::Fixture(L"window\\damaged.zip");
    ASSERT_EQ(m_view->OpenArchive(path, 1), 1);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"이 파일은 손상된 파일 입니다."});
    ASSERT_GE(wintest::ListRowCount(m_list), 1);
    EXPECT_EQ(wintest::ListText(m_list, 0, 0), std::wstring(kFolder) + L"\\");
    EXPECT_EQ(wintest::WindowText(m_frame->GetHwnd()), TitleFor(path));
}

// A 7z archive whose names are encrypted too (read through 7z.dll): the listing asks for the
// password, and the password it was given serves the extraction without asking again.
TEST_F(FrameTest, AnEncryptedListingAsksForThePasswordAndKeepsItForExtraction) {
    // The test is skipped when no 7z.dll lies beside the test module.
    if (!std::filesystem::exists(std::filesystem::path(GetModuleFolder() + L"7z.dll"))) {
        GTEST_SKIP() << "the build made no 7z.dll";
    }
    const std::wstring path = test::Fixture(L"codec\\aes-names.7z");
    struct SCase {
        const wchar_t* password;  // null: the user cancels
        bool opens;
    };
    // The right password comes last, so the archive stays open for the extraction below.
    const SCase cases[] = {{nullptr, false}, {L"wrong", false}, {L"secret", true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.password != nullptr ? c.password : L"(cancelled)");
        wintest::MessageBoxRecorder boxes;
        bool asked = false;
        int opened = -1;
        {
            // While OpenArchive waits in the password dialog, this helper finds the dialog and
            // answers it: cancel, or type the password and press OK.
            wintest::Helper answer([&] {
                HWND dialog = wintest::WaitForDialog(L"암호 입력");
                asked = dialog != nullptr;
                if (dialog == nullptr) {
                    return;
                }
                if (c.password == nullptr) {
                    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                    return;
                }
                ::SetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, c.password);
                ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
            // The inner braces limit the helper to this one open call.
            opened = m_view->OpenArchive(path, 1);
        }
        EXPECT_TRUE(asked);
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        // A cancel and a wrong password both give the same message and leave the list empty.
        if (!c.opens) {
            EXPECT_EQ(boxes.Texts(),
                      std::vector<std::wstring>{L"암호가 틀리거나 압축풀 파일이 없습니다."});
            EXPECT_EQ(wintest::ListRowCount(m_list), 0);
            continue;
        }
        EXPECT_TRUE(boxes.Boxes().empty());
        std::vector<std::wstring> names;
        for (int row = 0; row < wintest::ListRowCount(m_list); ++row) {
            names.push_back(wintest::ListText(m_list, row, 0));
        }
        EXPECT_NE(std::find(names.begin(), names.end(), L"한글.txt"), names.end());
        EXPECT_EQ(wintest::WindowText(m_frame->GetHwnd()), TitleFor(path));
    }

    test::ScratchFolder& scratch = Scratch();
    bool askedAgain = false;
    {
        wintest::Helper watch([&] {
            // With the password kept from the listing, no dialog should appear. The helper waits
            // up to 3000 ms and cancels any dialog it finds.
            HWND dialog = wintest::WaitForDialog(L"암호 입력", 3000);
            askedAgain = dialog != nullptr;
            if (dialog != nullptr) {
                ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        });
        EXPECT_EQ(m_view->ExtractArchive(0, 0, 1, scratch.Wide(L"out")), 1);
    }
    EXPECT_FALSE(askedAgain);
    // The extracted file must match the source file byte for byte.
    EXPECT_EQ(test::ReadFileBytes(scratch.Native(L"out\\한글.txt")),
              test::ReadFileBytes(test::FixtureNative(L"codec\\src\\한글.txt")));
}

TEST_F(FrameTest, WithoutListingTheTitleAndSummaryStillFollowTheArchive) {
    // The command line's "/x" opens without rows.
    const std::wstring path = test::Fixture(L"window\\listing.zip");
    // With 0, no rows are listed, yet the title and summary still follow the archive.
    ASSERT_EQ(m_view->OpenArchive(path, 0), 1);
    EXPECT_EQ(wintest::ListRowCount(m_list), 0);
    EXPECT_EQ(wintest::WindowText(m_frame->GetHwnd()), TitleFor(path));
    EXPECT_EQ(wintest::StatusText(m_frame->GetStatusBar(), 1),
              L"파일 갯수: 3개  폴더 갯수: 1개  전체 크기: 1.4MB");
}

TEST_F(FrameTest, ChoosingACodePageReadsTheNamesAgainAndLabelsTheButton) {
    const std::wstring path = test::Fixture(L"window\\legacy.zip");
    // The code page is set before opening, so the names are decoded as 949.
    GetSettings().nCodePage = 949;
    ASSERT_EQ(m_view->OpenArchive(path, 1), 1);
    EXPECT_EQ(wintest::ListText(m_list, 0, 0), L"한글.txt");

    // The popup: the code page table in order, the current one checked, then "save".
    HMENU menu = m_view->CreateCodePageMenu();
    ASSERT_NE(menu, nullptr);
    // The menu holds one item per code page choice with ID 1000 + row, then a separator, then the
    // save toggle with ID 2000.
    const int rows = static_cast<int>(std::size(g_vekCodePageChoices));
    ASSERT_EQ(::GetMenuItemCount(menu), rows + 2);
    int row936 = -1;
    for (int row = 0; row < rows; ++row) {
        EXPECT_EQ(wintest::MenuItemText(menu, row), g_vekCodePageChoices[row].label);
        EXPECT_EQ(::GetMenuItemID(menu, row), static_cast<UINT>(1000 + row));
        bool checked = (::GetMenuState(menu, row, MF_BYPOSITION) & MF_CHECKED) != 0;
        EXPECT_EQ(checked, g_vekCodePageChoices[row].codePage == 949) << row;
        if (g_vekCodePageChoices[row].codePage == 936) {
            row936 = row;
        }
    }
    EXPECT_NE(::GetMenuState(menu, rows, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_EQ(wintest::MenuItemText(menu, rows + 1), L"코드 페이지 설정 저장하기");
    EXPECT_EQ(::GetMenuItemID(menu, rows + 1), 2000u);
    EXPECT_EQ(::GetMenuState(menu, rows + 1, MF_BYPOSITION) & MF_CHECKED, 0u);
    ::DestroyMenu(menu);
    ASSERT_GE(row936, 0);

    // Choosing 936 reads the open archive's names again without reopening a different file.
    m_view->OnCodePageChoice(1000 + row936);
    EXPECT_EQ(GetSettings().nCodePage, 936);
    // The same bytes read as Chinese: other characters, and the archive is still the same one.
    const std::wstring reread = wintest::ListText(m_list, 0, 0);
    EXPECT_NE(reread, L"한글.txt");
    // The expected name is converted from the same bytes in 936. ToWideString returns a new[]
    // buffer, which is deleted after the comparison.
    wchar_t* expected = ToWideString("\xC7\xD1\xB1\xDB.txt", 936);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(reread, expected);
    delete[] expected;
    EXPECT_EQ(m_view->GetArchivePath(), path);
    EXPECT_EQ(wintest::ToolbarButtonText(m_frame->GetToolbar(), ID_CODEPAGE),
              L"코드 페이지 설정: 중국어(간체)");

    // "Save" toggles; it opens nothing.
    m_view->OnCodePageChoice(2000);
    // The save item toggles bSaveCodepage between 1 and 0 on each choice.
    EXPECT_EQ(GetSettings().bSaveCodepage, 1);
    m_view->OnCodePageChoice(2000);
    EXPECT_EQ(GetSettings().bSaveCodepage, 0);
    EXPECT_EQ(m_view->GetArchivePath(), path);

    // Without an archive a choice only changes the setting and the button.
    m_view->CloseArchive();
    // Choice ID 1000 is row 0 of the table.
    m_view->OnCodePageChoice(1000);
    EXPECT_EQ(GetSettings().nCodePage, g_vekCodePageChoices[0].codePage);
    EXPECT_EQ(wintest::ListRowCount(m_list), 0);
}

// The popup itself, shown from the toolbar's drop-down button and answered with the keyboard:
// the first item is the automatic code page, and the choice arrives as a command.
TEST_F(FrameTest, TheCodePagePopupOpensUnderItsButtonAndTakesTheChoice) {
    // The frame must be on screen, because the popup's position is checked in screen coordinates.
    ASSERT_TRUE(wintest::PumpUntil([&] { return ::IsWindowVisible(m_frame->GetHwnd()) != 0; }));
    GetSettings().nCodePage = 949;
    // These are static because the timer callback is a captureless lambda passed as a TIMERPROC.
    static HWND s_menuWindow;
    static RECT s_menuRect;
    s_menuWindow = nullptr;
    // Inside the popup's own message loop: find it, note where it is, pick the second item.
    ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        // "#32768" is the system's menu window class. If no popup is found, EndMenu ends the menu
        // loop so the send below returns.
        s_menuWindow = ::FindWindowW(L"#32768", nullptr);
        if (s_menuWindow == nullptr) {
            ::EndMenu();
            return;
        }
        ::GetWindowRect(s_menuWindow, &s_menuRect);
        ::PostMessageW(s_menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(s_menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(s_menuWindow, WM_KEYDOWN, VK_RETURN, 0);
    });
    // A TBN_DROPDOWN is built as the toolbar would send it. The send returns only after the popup
    // closes.
    NMTOOLBARW dropDown = {};
    dropDown.hdr.hwndFrom = m_frame->GetToolbar();
    dropDown.hdr.idFrom = ::GetDlgCtrlID(m_frame->GetToolbar());
    dropDown.hdr.code = TBN_DROPDOWN;
    dropDown.iItem = ID_CODEPAGE;
    ::SendMessageW(m_frame->GetHwnd(), WM_NOTIFY, dropDown.hdr.idFrom,
                   reinterpret_cast<LPARAM>(&dropDown));
    ASSERT_NE(s_menuWindow, nullptr);
    RECT button = {};
    ::SendMessageW(m_frame->GetToolbar(), TB_GETRECT, ID_CODEPAGE,
                   reinterpret_cast<LPARAM>(&button));
    // The popup's top-left corner must sit at the button's bottom-left, converted to screen
    // coordinates.
    POINT corner = {button.left, button.bottom};
    ::ClientToScreen(m_frame->GetToolbar(), &corner);
    EXPECT_EQ(s_menuRect.left, corner.x);
    EXPECT_EQ(s_menuRect.top, corner.y);
    // Two Down keys and Return pick the item at row 1.
    EXPECT_EQ(GetSettings().nCodePage, g_vekCodePageChoices[1].codePage);
}

TEST_F(FrameTest, TheSelectionCountFollowsTheSelection) {
    ASSERT_EQ(m_view->OpenArchive(test::Fixture(L"window\\listing.zip"), 1), 1);
    HWND status = m_frame->GetStatusBar();
    // Sets or clears one row's selected state directly through the list view.
    auto select = [&](int row, bool on) {
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = on ? LVIS_SELECTED : 0;
        ::SendMessageW(m_list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    };
    select(1, true);
    select(3, true);
    // The count in status part 0 does not change immediately, so messages are pumped until it does
    // or 2000 ms pass.
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return wintest::StatusText(status, 0) == L"2 개체가 선택됨"; }, 2000))
        << wintest::StatusText(status, 0);
    ::SendMessageW(m_frame->GetHwnd(), WM_COMMAND, ID_SELECT_ALL, 0);
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return wintest::StatusText(status, 0) == L"4 개체가 선택됨"; }, 2000));
    // Select All also moves the focus to the list.
    EXPECT_EQ(::GetFocus(), m_list);
    for (int row = 0; row < 4; ++row) {
        select(row, false);
    }
    EXPECT_TRUE(wintest::PumpUntil([&] { return wintest::StatusText(status, 0).empty(); }, 2000));
}

// Files dropped on the window as Explorer drops them: only the first one is opened.
TEST_F(FrameTest, OfSeveralDroppedFilesTheFirstIsOpened) {
    const std::vector<std::wstring> paths = {test::Fixture(L"window\\listing.zip"),
                                             test::Fixture(L"window\\legacy.zip"),
                                             test::Fixture(L"window\\notime.gz")};
    // Each path ends with a null, and one more null closes the list, as DROPFILES requires.
    std::wstring list;
    for (const std::wstring& path : paths) {
        list += path;
        list += L'\0';
    }
    list += L'\0';
    HGLOBAL drop = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                 sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    ASSERT_NE(drop, nullptr);
    auto* files = static_cast<DROPFILES*>(::GlobalLock(drop));
    // The file list starts right after the header, and fWide marks it as UTF-16.
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(files + 1, list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(drop);
    // The view frees the drop.
    ::SendMessageW(m_view->GetHwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    EXPECT_EQ(m_view->GetArchivePath(), paths[0]);
    // listing.zip has four rows.
    EXPECT_EQ(wintest::ListRowCount(m_list), 4);
}

// The open command's dialog, answered as a user would: the filters are there, a file typed in
// is opened.
TEST_F(FrameTest, TheOpenDialogOffersArchivesAndAllFilesAndOpensTheChoice) {
    // The dialog must be owned by a visible frame, so this waits until the frame shows.
    ASSERT_TRUE(wintest::PumpUntil([&] { return ::IsWindowVisible(m_frame->GetHwnd()) != 0; }));
    const std::wstring path = test::Fixture(L"window\\listing.zip");
    std::vector<std::wstring> filters;
    bool found = false;
    {
        wintest::Helper answer([&] {
            HWND dialog = wintest::WaitForOwnedDialog(m_frame->GetHwnd());
            if (dialog == nullptr) {
                return;
            }
            found = true;
            // cmb1 is the common dialog's file-type combo box.
            HWND types = ::GetDlgItem(dialog, cmb1);
            int count = static_cast<int>(::SendMessageW(types, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                wchar_t text[256] = {};
                ::SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                filters.push_back(text);
            }
            // The name box is cmb13 in the newer dialog layout and edt1 in the older one.
            HWND name = ::GetDlgItem(dialog, cmb13);
            if (name == nullptr) {
                name = ::GetDlgItem(dialog, edt1);
            }
            ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
        });
        ::SendMessageW(m_frame->GetHwnd(), WM_COMMAND, ID_FILE_OPEN_ARCHIVE, 0);
    }
    ASSERT_TRUE(found);
    // Exactly two filters are offered: archives first, then all files.
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].rfind(L"압축 파일", 0), 0u) << filters[0];
    EXPECT_EQ(filters[1].rfind(L"All Files", 0), 0u) << filters[1];
    EXPECT_EQ(m_view->GetArchivePath(), path);
    EXPECT_EQ(wintest::ListRowCount(m_list), 4);
}

}  // namespace
