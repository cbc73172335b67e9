// The about box and the notices viewer, opened from the main window's menu and read back as a
// screen reader would; and opening one entry of the list with its program.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/logic/build_info.h"
#include "app/win32/about_dlg.h"
#include "app/win32/dlg_license.h"
#include "app/win32/module_folder.h"
#include "app/win32/window_test_support.h"
#include "resources/resource.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using wintest::FrameTest;

std::wstring ItemText(HWND dialog, int id) {
    return wintest::WindowText(::GetDlgItem(dialog, id));
}

TEST_F(FrameTest, TheAboutBoxNamesTheBuildAndOpensTheHomePage) {
    wintest::ShellOpenRecorder shell;
    std::wstring version;
    bool shown = false;
    {
        wintest::Helper answer([&] {
            HWND about = wintest::WaitForDialog(L"프로그램 정보");
            if (about == nullptr) {
                return;
            }
            shown = true;
            version = ItemText(about, IDC_ABOUT_VERSION);
            // The home page button, then the dialog's own button.
            ::SendMessageW(about, WM_COMMAND, MAKEWPARAM(IDC_HOMEPAGE, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(about, IDC_HOMEPAGE)));
            ::PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ::SendMessageW(m_frame->GetHwnd(), WM_COMMAND, ID_APP_ABOUT, 0);
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(version, L"Marlox #1(" + GetBuildDate() + L", x64)");
    EXPECT_EQ(shell.Targets(), std::vector<std::wstring>{kHomePageAddress});
}

TEST_F(FrameTest, TheNoticesViewerShowsTheWholeNoticesFile) {
    const std::string bytes = test::ReadFileBytes(fs::path(GetModuleFolder() + L"license.txt"));
    // The notices of everything we ship do not fit in 4096 bytes; all of them must be shown.
    ASSERT_GT(bytes.size(), 4096u);
    std::wstring shown;
    bool found = false;
    {
        wintest::Helper answer([&] {
            HWND viewer = wintest::WaitForDialog(L"저작권 정보");
            if (viewer == nullptr) {
                return;
            }
            found = true;
            shown = ItemText(viewer, IDC_LICENSE_TEXT);
            ::PostMessageW(viewer, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ::SendMessageW(m_frame->GetHwnd(), WM_COMMAND, ID_LICENSE, 0);
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(shown, CDlgLicense::ToDisplayText(bytes));
    EXPECT_EQ(shown.rfind(L"Marlox 저작권 정보\r\n", 0), 0u);
    for (const wchar_t* notice : {L"zlib", L"libbzip2", L"LZMA SDK", L"libdeflate", L"mingw-w64",
                                  L"winpthreads", L"7-Zip 코덱 라이브러리", L"unRAR"}) {
        EXPECT_NE(shown.find(notice), std::wstring::npos) << notice;
    }
    // Notices far beyond the first 4096 bytes are there, down to the file's last line.
    EXPECT_NE(shown.find(L"소스 패키지와 https://www.7-zip.org/ 에서 받을 수 있습니다."),
              std::wstring::npos);
    EXPECT_NE(shown.find(L"Thank you for your interest in RAR and unRAR."), std::wstring::npos);
}

TEST(NoticesText, CodePage949AndEveryLineEndingBecomeTheEditControlsOwn) {
    struct SCase {
        std::string bytes;
        std::wstring shown;
    };
    const SCase cases[] = {
        {"a\nb\n", L"a\r\nb\r\n"}, {"a\r\nb\r\n", L"a\r\nb\r\n"},       {"a\r\r\nb", L"a\r\nb"},
        {"a\rb", L"ab"},           {"\xC7\xD1\xB1\xDB\n", L"한글\r\n"}, {"", L""},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CDlgLicense::ToDisplayText(c.bytes), c.shown);
    }
}

TEST_F(FrameTest, AMissingNoticesFileLeavesTheViewerEmpty) {
    test::ScratchFolder& scratch = Scratch();
    std::wstring shown = L"not read";
    {
        wintest::Helper answer([&] {
            HWND viewer = wintest::WaitForDialog(L"저작권 정보");
            if (viewer == nullptr) {
                return;
            }
            shown = ItemText(viewer, IDC_LICENSE_TEXT);
            ::PostMessageW(viewer, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        CDlgLicense viewer(scratch.Wide(L"license.txt"));
        viewer.DoModal(m_frame->GetHwnd());
    }
    EXPECT_EQ(shown, L"");
}

// Enter on a row, as a double-click: the entry is extracted into the temporary folder through
// the progress dialog and handed to the shell.
TEST_F(FrameTest, OpeningAnEntryExtractsItToTheTemporaryFolderAndStartsIt) {
    ASSERT_EQ(m_view->OpenArchive(test::Fixture(L"window\\listing.zip"), 1), 1);
    ASSERT_TRUE(wintest::PumpUntil([&] { return ::IsWindowVisible(m_frame->GetHwnd()) != 0; }));
    wchar_t temporary[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    const fs::path extracted = fs::path(temporary) / L"아침.txt";
    std::error_code ignored;
    fs::remove(extracted, ignored);
    auto activate = [&](int row) {
        ::SetFocus(m_list);
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = 0;
        ::SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(&item));
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(m_list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
        ::SendMessageW(m_list, WM_KEYDOWN, VK_RETURN, 0);
    };
    {
        // A folder row does nothing.
        wintest::ShellOpenRecorder shell;
        activate(0);
        EXPECT_TRUE(shell.Targets().empty());
    }
    {
        wintest::ShellOpenRecorder shell;
        activate(2);
        ASSERT_EQ(shell.Targets().size(), 1u);
        EXPECT_EQ(fs::path(shell.Targets()[0]), extracted);
        EXPECT_EQ(fs::file_size(extracted), 265433u);
    }
    {
        // Nothing to start it with: the user is told.
        wintest::ShellOpenRecorder shell(SE_ERR_NOASSOC);
        wintest::MessageBoxRecorder boxes;
        activate(2);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, L"이 파일과 연결된 프로그램이 없습니다.");
        EXPECT_EQ(boxes.Boxes()[0].title, L"Marlox");
    }
    fs::remove(extracted, ignored);
}

}  // namespace
