// The menu as Explorer builds it: the extension created through COM after registration, given a
// real selection, its items read back from a real menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "shellext/shell_test_support.h"
#include "support/scratch.h"

namespace {

using namespace shelltest;
using Texts = std::vector<std::wstring>;

// Fixture for menus built from real files: shell settings are reset before and after each test, so
// a SetShellSetting in one test never carries into the next, and each test selects files inside
// its own scratch folder.
class ContextMenu : public ::testing::Test {
  protected:
    void SetUp() override { ResetShellSettings(); }
    void TearDown() override { ResetShellSettings(); }

    // Writes bytes to a path inside the scratch folder and returns that absolute path; the default
    // single byte gives a non-empty file.
    std::wstring File(const std::wstring& relative, const std::string& bytes = "x") {
        std::wstring path = scratch.Wide(relative);
        WriteFile(path, bytes);
        return path;
    }
    // create_directories also makes each missing parent, so "work\\a" creates "work" too, and a
    // folder that already exists is no error.
    std::wstring Folder(const std::wstring& relative) {
        std::wstring path = scratch.Wide(relative);
        std::filesystem::create_directories(std::filesystem::path(path));
        return path;
    }

    test::ScratchFolder scratch;
};

// Every pixel of a menu bitmap: no magenta left, the menu colour where it was.
void ExpectMenuColouredBitmap(HBITMAP bitmap) {
    // An ASSERT inside a void helper returns only from this helper; the calling test goes on with
    // its next line.
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_NE(::GetObjectW(bitmap, sizeof(info), &info), 0);
    EXPECT_EQ(info.bmWidth, 14);
    EXPECT_EQ(info.bmHeight, 14);
    EXPECT_EQ(info.bmBitsPixel, 24);
    // Asks GetDIBits for 32 bits per pixel so each pixel lands in one DWORD as 0x00RRGGBB; row
    // order plays no part because every pixel is counted.
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = 14;
    header.bmiHeader.biHeight = 14;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    DWORD pixels[14 * 14] = {};
    HDC screen = ::GetDC(nullptr);
    // GetDIBits returns the number of scan lines copied, so 14 means every row of the 14-by-14
    // bitmap was read.
    ASSERT_EQ(::GetDIBits(screen, bitmap, 0, 14, pixels, &header, DIB_RGB_COLORS), 14);
    ::ReleaseDC(nullptr, screen);
    COLORREF menu = ::GetSysColor(COLOR_MENU);
    // A COLORREF keeps red in the low byte while the DIB pixel keeps it in bits 16 to 23, so the
    // channels are swapped before comparing: RGB(1,2,3) is COLORREF 0x030201 but pixel 0x010203.
    DWORD menuPixel = (GetRValue(menu) << 16) | (GetGValue(menu) << 8) | GetBValue(menu);
    int magenta = 0;
    int menuColoured = 0;
    for (DWORD pixel : pixels) {
        // Only the low 24 bits are compared, so the fourth byte of each DWORD has no effect on
        // either count.
        magenta += (pixel & 0xFFFFFF) == 0xFF00FF;
        menuColoured += (pixel & 0xFFFFFF) == menuPixel;
    }
    EXPECT_EQ(magenta, 0);
    // More than 10 of the 196 pixels must carry the menu colour, so a bitmap drawn edge to edge
    // with no menu colour fails.
    EXPECT_GT(menuColoured, 10);
}

// The trailing list puts two items in the menu before the extension runs; the extension's three
// items land between them, at positions 1 to 3, and queryResult's code counts the ids it used.
TEST_F(ContextMenu, OneZipWithDefaultsShowsExactlyThreeItems) {
    std::wstring zip = File(L"a.zip");
    ShellMenu m({zip}, L"", L"", CMF_NORMAL, {L"Explorer open", L"Explorer rest"});
    EXPECT_EQ(m.initializeResult, S_OK);
    EXPECT_EQ(HRESULT_CODE(m.queryResult), 3);
    ASSERT_EQ(m.Texts(), (Texts{L"Explorer open", L"여기에 풀기(&X)", L"알아서 풀기(&Z)",
                                L"Marlox으로 열기(&S)", L"Explorer rest"}));
    // Ids run consecutively from kFirstId in the order the items were inserted.
    EXPECT_EQ(m.items[1].id, ShellMenu::kFirstId);
    EXPECT_EQ(m.items[2].id, ShellMenu::kFirstId + 1);
    EXPECT_EQ(m.items[3].id, ShellMenu::kFirstId + 2);
    ExpectMenuColouredBitmap(m.items[1].bitmap);

    // Explorer asking only for the default item gets nothing.
    ShellMenu defaultOnly({zip}, L"", L"", CMF_DEFAULTONLY);
    // With CMF_DEFAULTONLY the extension adds nothing, so the result code is zero.
    EXPECT_EQ(defaultOnly.queryResult, S_OK);
    EXPECT_TRUE(defaultOnly.items.empty());
}

// The suggested archive name is chosen when the menu is built: once notes.zip exists beside the
// file, the next menu offers "notes (2).zip" instead.
TEST_F(ContextMenu, TextFileIsCompressedUnderAFreeName) {
    std::wstring notes = File(L"docs\\notes.txt");
    EXPECT_EQ(ShellMenu({notes}).Texts(),
              (Texts{L"notes.zip으로 압축하기(&Q)", L"7Zip으로 압축하기(&7)"}));
    File(L"docs\\notes.zip");
    EXPECT_EQ(ShellMenu({notes}).Texts(),
              (Texts{L"notes (2).zip으로 압축하기(&Q)", L"7Zip으로 압축하기(&7)"}));
}

// A drive root is named by its letter, several folders by their common parent, and archive items
// appear only when every selected file is an archive.
TEST_F(ContextMenu, DriveRootFoldersAndMixedSelections) {
    // C: of the test prefix holds no C.zip.
    EXPECT_EQ(ShellMenu({L"C:\\"}).Texts(),
              (Texts{L"C.zip으로 압축하기(&Q)", L"7Zip으로 압축하기(&7)"}));

    std::vector<std::wstring> folders{Folder(L"work\\a"), Folder(L"work\\b"), Folder(L"work\\c")};
    // The extra per-folder compress item appears for this all-folder selection and not for the
    // mixed files below.
    EXPECT_EQ(ShellMenu(folders).Texts(),
              (Texts{L"work.zip으로 압축하기(&Q)", L"각각 폴더명으로 압축하기",
                     L"7Zip으로 압축하기(&7)"}));

    // One file that is no archive (c.txt) removes every extract item; only the compress items
    // remain.
    std::vector<std::wstring> mixed{File(L"mix\\a.zip"), File(L"mix\\b.7z"), File(L"mix\\c.txt")};
    EXPECT_EQ(ShellMenu(mixed).Texts(),
              (Texts{L"mix.zip으로 압축하기(&Q)", L"7Zip으로 압축하기(&7)"}));

    // Two archives switch the extract items to their "each" forms; the subfolder setting adds a
    // third extract item.
    std::vector<std::wstring> archives{mixed[0], mixed[1]};
    SetShellSetting(L"bShell_Archive_ExtractSubFolder", 1);
    EXPECT_EQ(ShellMenu(archives).Texts(),
              (Texts{L"여기에 풀기(&X)", L"각각 알아서 풀기(&Z)", L"각각 하위폴더에 풀기(&E)",
                     L"mix.zip으로 압축하기(&Q)", L"7Zip으로 압축하기(&7)"}));
    // With the subfolder setting still on, a single archive's subfolder item names the archive's
    // stem, "b\\", and the open item comes back.
    EXPECT_EQ(ShellMenu({mixed[1]}).Texts(), (Texts{L"여기에 풀기(&X)", L"알아서 풀기(&Z)",
                                                    L"b\\에 풀기(&E)", L"Marlox으로 열기(&S)"}));
}

// An empty selection with a folder argument builds the menu for that folder's background.
TEST_F(ContextMenu, FolderBackground) {
    std::wstring folder = Folder(L"here");
    ShellMenu plain({}, folder, L"", CMF_NORMAL, {L"Explorer view", L"Explorer sort"});
    EXPECT_EQ(plain.initializeResult, S_OK);
    EXPECT_EQ(plain.Texts(), (Texts{L"새 폴더(&N)", L"Explorer view", L"Explorer sort"}));
    ExpectMenuColouredBitmap(plain.items[0].bitmap);

    // The command-window setting adds a second background item, so two ids are used.
    SetShellSetting(L"bShell_Folder_OpenCmd", 1);
    ShellMenu withCmd({}, folder, L"", CMF_NORMAL, {L"Explorer view", L"Explorer sort"});
    EXPECT_EQ(HRESULT_CODE(withCmd.queryResult), 2);
    ASSERT_EQ(withCmd.Texts(),
              (Texts{L"새 폴더(&N)", L"커맨드 창 열기(&C)", L"Explorer view", L"Explorer sort"}));
    ExpectMenuColouredBitmap(withCmd.items[1].bitmap);
    // Each background item gets its own bitmap handle.
    EXPECT_NE(withCmd.items[1].bitmap, withCmd.items[0].bitmap);

    // A background that is no file-system folder is refused.
    ShellMenu none({}, L"");
    EXPECT_EQ(none.initializeResult, E_INVALIDARG);
    EXPECT_TRUE(none.items.empty());
}

TEST_F(ContextMenu, InitializeRefusesDataWithoutFiles) {
    IShellExtInit* init = nullptr;
    // The object is created directly instead of through ShellMenu so Initialize can be given data
    // objects made here.
    ASSERT_EQ(::CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                 reinterpret_cast<void**>(&init)),
              S_OK);
    PIDLIST_ABSOLUTE folder = ::ILCreateFromPathW(Folder(L"target").c_str());
    // An empty drop list and a data object holding only a virtual-file descriptor are each
    // refused; each is released right after its call.
    for (IDataObject* data : {CreateDropData({}), CreateVirtualFilesData()}) {
        EXPECT_EQ(init->Initialize(folder, data, nullptr), E_INVALIDARG);
        data->Release();
    }
    ::ILFree(folder);
    // Nothing taken: the menu gets no items.
    IContextMenu* menu = nullptr;
    // The same object that refused both selections is asked for its menu, showing that a refused
    // Initialize leaves no selection behind.
    ASSERT_EQ(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    HMENU popup = ::CreatePopupMenu();
    // Ids 100 to 0x7FFF are offered; S_OK with code zero means none were used.
    EXPECT_EQ(menu->QueryContextMenu(popup, 0, 100, 0x7FFF, CMF_NORMAL), S_OK);
    EXPECT_EQ(::GetMenuItemCount(popup), 0);
    ::DestroyMenu(popup);
    menu->Release();
    init->Release();
}

TEST_F(ContextMenu, PathBeginningWithTwoBackslashesGetsNoCommandWindow) {
    SetShellSetting(L"bShell_Folder_OpenCmd", 1);
    std::wstring folder = Folder(L"unc\\dir");
    EXPECT_EQ(
        ShellMenu({folder}).Texts(),
        (Texts{L"커맨드 창 열기(&C)", L"dir.zip으로 압축하기(&Q)", L"7Zip으로 압축하기(&7)"}));
    // The same folder spelled with the \\?\ prefix starts with two backslashes.
    EXPECT_EQ(ShellMenu({L"\\\\?\\" + folder}).Texts(),
              (Texts{L"dir.zip으로 압축하기(&Q)", L"7Zip으로 압축하기(&7)"}));
}

TEST_F(ContextMenu, SubmenuAndHiddenIcons) {
    std::wstring zip = File(L"a.zip");
    SetShellSetting(L"bShell_ShowSubmenu", 1);
    ShellMenu sub({zip}, L"", L"", CMF_NORMAL, {L"Explorer"});
    // The code 4 counts the popup's own id plus its three children.
    EXPECT_EQ(HRESULT_CODE(sub.queryResult), 4);
    ASSERT_EQ(sub.Texts(), (Texts{L"Explorer", L"Marlox"}));
    ASSERT_TRUE(sub.items[1].popup);
    ASSERT_EQ(sub.items[1].children.size(), 3u);
    EXPECT_EQ(sub.items[1].children[0].text, L"여기에 풀기(&X)");
    EXPECT_EQ(sub.items[1].children[2].text, L"Marlox으로 열기(&S)");
    // Items inside the popup keep the numbering they have in the flat menu: the third is still
    // kFirstId + 2.
    EXPECT_EQ(sub.items[1].children[2].id, ShellMenu::kFirstId + 2);
    EXPECT_NE(sub.items[1].bitmap, nullptr);
    ExpectMenuColouredBitmap(sub.items[1].children[0].bitmap);

    // Nothing applies: no empty "Marlox" popup is left, though it counts as inserted.
    SetShellSetting(L"bShell_Archive_ExtractHere", 0);
    SetShellSetting(L"bShell_Archive_ExtractAuto", 0);
    SetShellSetting(L"bShell_Archive_OpenMarlox", 0);
    ShellMenu empty({zip}, L"", L"", CMF_NORMAL, {L"Explorer"});
    EXPECT_EQ(empty.Texts(), (Texts{L"Explorer"}));
    EXPECT_EQ(HRESULT_CODE(empty.queryResult), 1);

    // Reset here because the fixture resets only around the whole test, and the three zero
    // settings above would otherwise leave no items.
    ResetShellSettings();
    SetShellSetting(L"bShell_HideIcon", 1);
    ShellMenu plain({zip});
    // The zip's three items are still there; only their bitmaps are gone.
    ASSERT_EQ(plain.items.size(), 3u);
    for (const MenuItem& item : plain.items) {
        EXPECT_EQ(item.bitmap, nullptr) << std::string(item.text.begin(), item.text.end());
    }
}

// A setup.exe as the last selected file adds the open item after the compress items.
TEST_F(ContextMenu, LastFileSetupExeOffersOpen) {
    std::vector<std::wstring> files{File(L"pack\\readme.txt"), File(L"pack\\setup.exe")};
    EXPECT_EQ(ShellMenu(files).Texts(), (Texts{L"pack.zip으로 압축하기(&Q)",
                                               L"7Zip으로 압축하기(&7)", L"Marlox으로 열기(&S)"}));
}

TEST_F(ContextMenu, HelpTextAndUnknownRequests) {
    ShellMenu m({File(L"a.zip")});
    ASSERT_NE(m.contextMenu, nullptr);
    wchar_t wide[64] = {};
    // Offset 0 gets the wide help text in a 64-unit buffer.
    EXPECT_EQ(m.contextMenu->GetCommandString(0, GCS_HELPTEXTW, nullptr,
                                              reinterpret_cast<CHAR*>(wide), 64),
              S_OK);
    EXPECT_STREQ(wide, L"Marlox shell extension");
    char narrow[7] = {};
    // A 7-byte buffer leaves room for six characters and the terminator.
    EXPECT_EQ(m.contextMenu->GetCommandString(0, GCS_HELPTEXTA, nullptr, narrow, 7), S_OK);
    EXPECT_STREQ(narrow, "Marlox");
    // Offset 1 is refused although the zip's menu has three items, and a verb request is refused
    // for offset 0.
    EXPECT_EQ(m.contextMenu->GetCommandString(1, GCS_HELPTEXTW, nullptr,
                                              reinterpret_cast<CHAR*>(wide), 64),
              E_INVALIDARG);
    EXPECT_EQ(m.contextMenu->GetCommandString(0, GCS_VERBA, nullptr, narrow, 7), E_INVALIDARG);
}

}  // namespace
