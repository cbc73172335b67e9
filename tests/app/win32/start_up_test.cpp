// The program's start: the command line as Explorer's menu, a file association and the user hand
// it over, walked by the real view with the real progress dialog and checked on disk; and the
// application object's start-up, stand-alone switches and exit.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/logic/app_settings.h"
#include "app/win32/association_test_support.h"
#include "app/win32/maintenance_tasks.h"
#include "app/win32/marlox_app.h"
#include "app/win32/window_test_support.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using wintest::FrameTest;

uintmax_t SizeOf(const fs::path& file) {
    std::error_code error;
    uintmax_t size = fs::file_size(file, error);
    return error ? static_cast<uintmax_t>(-1) : size;
}

// What listing.zip holds, relative to the folder it is extracted into.
void ExpectListingIn(const fs::path& folder) {
    EXPECT_TRUE(fs::is_directory(folder / L"폴더")) << folder;
    EXPECT_EQ(SizeOf(folder / L"폴더" / L"한글 문서.txt"), 1234567u) << folder;
    EXPECT_EQ(SizeOf(folder / L"아침.txt"), 265433u) << folder;
    EXPECT_EQ(SizeOf(folder / L"빈 파일.txt"), 0u) << folder;
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// Whether the frame's window has gone, after the queued messages were handled.
bool FrameClosed(CMainFrame& frame) {
    return wintest::PumpUntil([&] { return frame.GetHwnd() == nullptr; }, 3000);
}

TEST_F(FrameTest, ExtractIntoAKoreanNamedFolderAndClose) {
    test::ScratchFolder& scratch = Scratch();
    const std::wstring target = scratch.Wide(L"한글 폴더");
    wintest::MessageBoxRecorder boxes;
    m_view->ParseCommandLine(
        (L"/x /d " + Quoted(target) + L" " + Quoted(test::Fixture(L"window\\listing.zip")) + L" ")
            .c_str());
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectListingIn(scratch.Native(L"한글 폴더"));
    // Nothing was listed ("/x" opens without rows); the window closes by a posted request.
    EXPECT_EQ(wintest::ListRowCount(m_list), 0);
    EXPECT_TRUE(FrameClosed(*m_frame));
}

TEST_F(FrameTest, TheAutomaticRuleAndTheFolderNamedAfterEachArchive) {
    test::ScratchFolder& scratch = Scratch();
    // Archives in a folder of their own, so that "/filenamedest" without "/d" writes beside them.
    fs::create_directories(scratch.Native(L"in"));
    fs::copy_file(test::FixtureNative(L"window\\listing.zip"),
                  scratch.Native(L"in\\압축 파일.zip"));
    fs::copy_file(test::FixtureNative(L"window\\legacy.zip"), scratch.Native(L"in\\옛 이름.zip"));
    fs::create_directories(scratch.Native(L"auto"));
    wintest::MessageBoxRecorder boxes;

    // Several top-level names: a new folder named after the archive under the base folder.
    m_view->ParseCommandLine((L"/x /autodest " + Quoted(scratch.Wide(L"auto")) + L" " +
                              Quoted(scratch.Wide(L"in\\압축 파일.zip")))
                                 .c_str());
    ExpectListingIn(scratch.Native(L"auto\\압축 파일"));
    EXPECT_TRUE(FrameClosed(*m_frame));

    // One root: straight into the base folder.
    CreateFrame(L"");
    m_view->ParseCommandLine((L"/x /autodest " + Quoted(scratch.Wide(L"auto")) + L" " +
                              Quoted(scratch.Wide(L"in\\옛 이름.zip")))
                                 .c_str());
    EXPECT_TRUE(fs::is_regular_file(scratch.Native(L"auto\\한글.txt")));
    EXPECT_TRUE(FrameClosed(*m_frame));

    // "/filenamedest" without "/d": beside each archive, in a folder named after it.
    CreateFrame(L"");
    m_view->ParseCommandLine((L"/x /filenamedest " + Quoted(scratch.Wide(L"in\\압축 파일.zip")) +
                              L" " + Quoted(scratch.Wide(L"in\\옛 이름.zip")))
                                 .c_str());
    ExpectListingIn(scratch.Native(L"in\\압축 파일"));
    EXPECT_TRUE(fs::is_regular_file(scratch.Native(L"in\\옛 이름\\한글.txt")));
    EXPECT_TRUE(FrameClosed(*m_frame));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FrameTest, AnArchiveThatDoesNotOpenIsSkippedAndAFailedExtractionEndsTheWalk) {
    test::ScratchFolder& scratch = Scratch();
    const std::wstring missing = scratch.Wide(L"없음.zip");
    {
        wintest::MessageBoxRecorder boxes;
        m_view->ParseCommandLine((L"/x /d " + Quoted(scratch.Wide(L"out")) + L" " +
                                  Quoted(missing) + L" " +
                                  Quoted(test::Fixture(L"window\\listing.zip")))
                                     .c_str());
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::wstring>{L"파일(" + missing + L")을 열 수 없습니다."});
        ExpectListingIn(scratch.Native(L"out"));
        EXPECT_TRUE(FrameClosed(*m_frame));
    }

    // An encrypted archive whose password the user does not give: its entries fail, the error
    // list is shown, and the archive after it is not touched; the program still closes.
    CreateFrame(L"");
    bool askedPassword = false;
    bool sawErrors = false;
    {
        wintest::Helper answer([&] {
            HWND password = wintest::WaitForDialog(L"암호 입력");
            askedPassword = password != nullptr;
            if (password != nullptr) {
                ::PostMessageW(password, WM_COMMAND, IDCANCEL, 0);
            }
            HWND errors = wintest::WaitForDialog(L"Marlox");
            sawErrors = errors != nullptr;
            if (errors != nullptr) {
                ::PostMessageW(errors, WM_COMMAND, IDOK, 0);
            }
        });
        m_view->ParseCommandLine((L"/x /d " + Quoted(scratch.Wide(L"second")) + L" " +
                                  Quoted(test::Fixture(L"zip\\infozip-crypt.zip")) + L" " +
                                  Quoted(test::Fixture(L"window\\listing.zip")))
                                     .c_str());
    }
    EXPECT_TRUE(askedPassword);
    EXPECT_TRUE(sawErrors);
    EXPECT_FALSE(fs::exists(scratch.Native(L"second\\아침.txt")));
    EXPECT_TRUE(FrameClosed(*m_frame));
}

TEST_F(FrameTest, SingleTokensAreOpenedAsPathsAndUnknownSwitchesChangeNothing) {
    {
        // "/x" alone is a path, not a switch: it does not open, and nothing closes.
        wintest::MessageBoxRecorder boxes;
        m_view->ParseCommandLine(L"/x");
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"파일(/x)을 열 수 없습니다."});
    }
    // Case matters: "/X" is no switch; the archive is opened and listed, not extracted.
    const std::wstring archive = test::Fixture(L"window\\listing.zip");
    m_view->ParseCommandLine((L"/X " + Quoted(archive)).c_str());
    EXPECT_EQ(m_view->GetArchivePath(), archive);
    EXPECT_EQ(wintest::ListRowCount(m_list), 4);
    // Two archives: both opened in turn, the list shows the second.
    const std::wstring second = test::Fixture(L"window\\legacy.zip");
    m_view->ParseCommandLine((Quoted(archive) + L" " + Quoted(second)).c_str());
    EXPECT_EQ(m_view->GetArchivePath(), second);
    EXPECT_EQ(wintest::ListRowCount(m_list), 1);
    wintest::PumpFor(300);
    EXPECT_NE(m_frame->GetHwnd(), nullptr);
}

TEST_F(FrameTest, AParameterFileCarriesTheRealCommandLine) {
    test::ScratchFolder& scratch = Scratch();
    const std::wstring target = scratch.Wide(L"받은 파일");
    const std::wstring parameters =
        L"/x /d " + Quoted(target) + L" " + Quoted(test::Fixture(L"window\\listing.zip")) + L" ";
    // UTF-16LE without a signature, as the shell extension writes it.
    test::WriteFileBytes(scratch.Native(L"param.txt"),
                         std::string(reinterpret_cast<const char*>(parameters.data()),
                                     parameters.size() * sizeof(wchar_t)));
    wintest::MessageBoxRecorder boxes;
    m_view->ParseCommandLine(
        (L"/fileparam " + Quoted(scratch.Wide(L"param.txt")) + L" /x ignored.zip").c_str());
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectListingIn(scratch.Native(L"받은 파일"));
    // The file is left in place.
    EXPECT_TRUE(fs::exists(scratch.Native(L"param.txt")));
    EXPECT_TRUE(FrameClosed(*m_frame));

    CreateFrame(L"");
    const std::wstring missing = scratch.Wide(L"없는 파일.txt");
    m_view->ParseCommandLine((L"/fileparam " + Quoted(missing)).c_str());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"파일을 열 수 없습니다. \r\n" + missing);
    EXPECT_EQ(boxes.Boxes()[0].title, L"Marlox");
    EXPECT_EQ(boxes.Boxes()[0].owner, m_view->GetHwnd());
    wintest::PumpFor(300);
    EXPECT_NE(m_frame->GetHwnd(), nullptr);
}

// What the view does 100 ms after it was made, with the raw command line as the system gave it.
TEST_F(FrameTest, TheRawCommandLineIsHandledOnceTheWindowExists) {
    test::ScratchFolder& scratch = Scratch();
    fs::create_directories(scratch.Native(L"a b"));
    fs::copy_file(test::FixtureNative(L"window\\listing.zip"), scratch.Native(L"a b\\x y.zip"));
    const std::wstring path = scratch.Wide(L"a b\\x y.zip");
    // A file association hands the path over unquoted, blanks and all; quoted it works as well.
    for (const std::wstring& raw : {path, Quoted(path)}) {
        CreateFrame(raw);
        EXPECT_EQ(wintest::ListRowCount(m_list), 0);
        ASSERT_TRUE(wintest::PumpUntil([&] { return wintest::ListRowCount(m_list) == 4; }));
        EXPECT_TRUE(::IsWindowVisible(m_frame->GetHwnd()));
        EXPECT_EQ(m_view->GetArchivePath(), path);
        EXPECT_EQ(::GetFocus(), m_list);
    }
    // A quote that does not close: nothing is opened, the window is shown empty.
    CreateFrame(L"\"" + path);
    ASSERT_TRUE(wintest::PumpUntil([&] { return ::IsWindowVisible(m_frame->GetHwnd()) != 0; }));
    EXPECT_EQ(m_view->GetArchivePath(), L"");
}

// Puts the settings key out of the way of a test and removes what the test wrote.
class SettingsKeyScope {
  public:
    SettingsKeyScope() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox"); }
    ~SettingsKeyScope() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox"); }
};

TEST(Application, StartsWithTheArchiveOnItsCommandLineAndSavesTheSettingsAtExit) {
    SettingsKeyScope key;
    GetSettings() = AppSettings();
    const std::wstring archive = test::Fixture(L"window\\listing.zip");
    CMarloxApp app(Quoted(archive));
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(::IsWindowVisible(frame->GetHwnd()));
    ASSERT_TRUE(
        wintest::PumpUntil([&] { return wintest::ListRowCount(frame->GetView().GetList()) == 4; }));
    EXPECT_TRUE(::IsWindowVisible(frame->GetHwnd()));
    ::MoveWindow(frame->GetHwnd(), 120, 130, 640, 480, TRUE);

    // The user closes the window: the loop ends; a stray hang ends the loop too, with a failure.
    ::PostMessageW(frame->GetHwnd(), WM_CLOSE, 0, 0);
    UINT_PTR guard =
        ::SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(99); });
    EXPECT_EQ(app.Run(), 0);
    ::KillTimer(nullptr, guard);
    app.ExitInstance();
    EXPECT_EQ(assoctest::ReadSetting(L"nWindowL"), 120u);
    EXPECT_EQ(assoctest::ReadSetting(L"nWindowB"), 610u);
    EXPECT_EQ(assoctest::ReadSetting(L"bIsMaximized"), 0u);
    EXPECT_EQ(assoctest::ReadSetting(L"bShell_Archive_ExtractHere"), 1u);
    GetSettings() = AppSettings();
}

TEST(Application, StandAloneSwitchesRunTheirTaskAndEndWithoutAWindow) {
    SettingsKeyScope key;
    struct SCase {
        const wchar_t* raw;
        int registered;
        int unregistered;
        int settingsShown;
    };
    const SCase cases[] = {
        {L"/regdefault", 1, 0, 0},
        {L"/unregall", 0, 1, 0},
        {L"/setup", 0, 0, 1},
    };
    for (const SCase& c : cases) {
        GetSettings() = AppSettings();
        int registered = 0;
        int unregistered = 0;
        int settingsShown = 0;
        SMaintenanceTasks& tasks = GetMaintenanceTasks();
        tasks.registerDefaultAssociations = [&] { ++registered; };
        tasks.unregisterAllAssociations = [&] { ++unregistered; };
        tasks.showSettingsDialog = [&](HWND owner) {
            EXPECT_EQ(owner, nullptr);
            EXPECT_EQ(GetSettings().setupMode, 1);
            ++settingsShown;
        };
        CMarloxApp app(c.raw);
        EXPECT_FALSE(app.InitInstance()) << c.raw;
        EXPECT_EQ(app.GetMainFrame(), nullptr) << c.raw;
        app.ExitInstance();
        tasks = SMaintenanceTasks();
        EXPECT_EQ(registered, c.registered) << c.raw;
        EXPECT_EQ(unregistered, c.unregistered) << c.raw;
        EXPECT_EQ(settingsShown, c.settingsShown) << c.raw;
        // The exit saved the settings also on this road.
        EXPECT_EQ(assoctest::ReadSetting(L"nWindowR"), 800u) << c.raw;
    }

    // Only the whole command line counts: with anything beside it, it is an ordinary start.
    int registered = 0;
    GetMaintenanceTasks().registerDefaultAssociations = [&] { ++registered; };
    {
        wintest::MessageBoxRecorder boxes;
        CMarloxApp app(L"/regdefault x.zip");
        EXPECT_TRUE(app.InitInstance());
        EXPECT_NE(app.GetMainFrame(), nullptr);
    }
    GetMaintenanceTasks() = SMaintenanceTasks();
    EXPECT_EQ(registered, 0);
    wintest::PumpFor(10);
    GetSettings() = AppSettings();
}

TEST(Application, TheRawCommandLineIsWhatFollowsTheProgramName) {
    const wchar_t* cases[][2] = {
        {L"\"C:\\Program Files\\Marlox\\Marlox.exe\" /x /d \"D:\\out\"", L"/x /d \"D:\\out\""},
        {L"Marlox.exe   C:\\a b\\x.zip", L"C:\\a b\\x.zip"},
        {L"\"C:\\Marlox.exe\"", L""},
        {L"Marlox.exe", L""},
        {L"\"C:\\Marlox.exe\"\t\"a.zip\" ", L"\"a.zip\" "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetRawCommandLine(c[0]), c[1]) << c[0];
    }
}

}  // namespace
