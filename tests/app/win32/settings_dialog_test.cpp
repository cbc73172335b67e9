// The settings dialog opened from the main window with F5, driven from a second thread as a user
// drives it (ticks, the two buttons, tab clicks, OK and Cancel) and read back as a screen reader
// reads it; its effect checked in the registry's association keys, the settings record and the
// settings key the shell extension reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/logic/app_settings.h"
#include "app/logic/file_associations.h"
#include "app/win32/association_test_support.h"
#include "app/win32/maintenance_tasks.h"
#include "app/win32/module_folder.h"
#include "app/win32/program_tasks.h"
#include "app/win32/window_test_support.h"
#include "resources/resource.h"

namespace {

using assoctest::kMachineRoot;
using assoctest::kRoots;
using assoctest::kUserRoot;
using assoctest::Value;
using wintest::FrameTest;

// The Explorer menu page's check boxes in the order of the settings they stand for.
const int kMenuBoxes[] = {IDC_CTX_EXTRACT_HERE, IDC_CTX_EXTRACT_AUTO, IDC_CTX_EXTRACT_SUBFOLDER,
                          IDC_CTX_OPEN_MARLOX,  IDC_CTX_ZIP,          IDC_CTX_MULTI_FOLDER,
                          IDC_CTX_7ZIP_UI,      IDC_CTX_NEW_FOLDER,   IDC_CTX_OPEN_CMD,
                          IDC_CTX_SUBMENU,      IDC_CTX_HIDE_ICON};

// The page (a child dialog) that holds the control.
HWND FindPage(HWND dialog, int controlId) {
    for (HWND child = ::FindWindowExW(dialog, nullptr, L"#32770", nullptr); child != nullptr;
         child = ::FindWindowExW(dialog, child, L"#32770", nullptr)) {
        if (::GetDlgItem(child, controlId) != nullptr) {
            return child;
        }
    }
    return nullptr;
}

std::vector<bool> Ticks(HWND list) {
    std::vector<bool> ticks;
    int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        UINT state =
            static_cast<UINT>(::SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK));
        ticks.push_back((state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2));
    }
    return ticks;
}

std::vector<bool> RowsTicked(std::initializer_list<int> rows) {
    std::vector<bool> ticks(kAssocRowCount, false);
    for (int row : rows) {
        ticks[row] = true;
    }
    return ticks;
}

void SetTick(HWND list, int row, bool ticked) {
    LVITEMW item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

// A click on a tab, where the user clicks it.
void ClickTab(HWND tab, int index) {
    RECT item = {};
    ::SendMessageW(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
    LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    ::SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(tab, WM_LBUTTONUP, 0, at);
}

std::wstring TabText(HWND tab, int index) {
    wchar_t text[64] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    ::SendMessageW(tab, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    return text;
}

// A button pressed as the mouse presses it: an automatic check box changes its state.
void Press(HWND page, int id) {
    ::SendMessageW(::GetDlgItem(page, id), BM_CLICK, 0, 0);
}

std::vector<bool> MenuChecks(HWND page) {
    std::vector<bool> checks;
    for (int id : kMenuBoxes) {
        checks.push_back(::IsDlgButtonChecked(page, id) == BST_CHECKED);
    }
    return checks;
}

// What the user meets in the dialog and what the driver did there.
struct SSeen {
    bool shown = false;
    std::vector<std::wstring> tabs;
    bool firstPageShownFirst = false;
    bool secondPageShownOnClick = false;
    std::vector<std::wstring> rows;
    std::vector<bool> ticksAtStart;
    std::vector<bool> ticksBack;
    std::vector<bool> checksAtStart;
    std::vector<bool> checksBack;
    std::vector<std::wstring> labels;
    std::vector<std::wstring> groups;
};

// Runs the settings dialog through the main window's F5 while drive works on it from another
// thread (dialog, association page, Explorer menu page); drive ends it.
class SettingsDialogTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        GetMaintenanceTasks() = MakeProgramTasks();
    }
    void TearDown() override {
        GetMaintenanceTasks() = SMaintenanceTasks();
        FrameTest::TearDown();
    }

    bool RunDialog(const std::function<void(HWND, HWND, HWND)>& drive) {
        bool shown = false;
        {
            wintest::Helper driver([&] {
                HWND dialog = wintest::WaitForDialog(L"환경 설정");
                if (dialog == nullptr) {
                    return;
                }
                shown = true;
                drive(dialog, FindPage(dialog, IDC_ASSOC_LIST),
                      FindPage(dialog, IDC_CTX_EXTRACT_HERE));
            });
            // F5 as the keyboard brings it to the frame.
            MSG key = {};
            key.hwnd = m_list;
            key.message = WM_KEYDOWN;
            key.wParam = VK_F5;
            EXPECT_TRUE(m_frame->TranslateAccelerators(&key));
        }
        return shown;
    }

    assoctest::CAssociationKeysGuard m_associations;
    assoctest::CSettingsKeyGuard m_settingsKey;
};

TEST_F(SettingsDialogTest, ChoicesOnBothPagesReachTheRegistryOnOk) {
    assoctest::SetValue(kUserRoot, L".rar", L"", L"Marlox.rar");
    assoctest::SetValue(kUserRoot, L".7z", L"", L"OtherApp.7z");
    SSeen seen;
    bool pageKeptEnter = false;
    int extractHereBeforeOk = -1;
    ASSERT_TRUE(RunDialog([&](HWND dialog, HWND assocPage, HWND contextPage) {
        HWND tab = ::GetDlgItem(dialog, IDC_SETTING_TAB);
        seen.tabs = {TabText(tab, 0), TabText(tab, 1)};
        seen.firstPageShownFirst = ::IsWindowVisible(assocPage) && !::IsWindowVisible(contextPage);
        HWND list = ::GetDlgItem(assocPage, IDC_ASSOC_LIST);
        for (int i = 0; i < wintest::ListRowCount(list); ++i) {
            seen.rows.push_back(wintest::ListText(list, i, 0));
        }
        seen.ticksAtStart = Ticks(list);
        // Enter and Escape reaching a page close nothing.
        ::SendMessageW(assocPage, WM_COMMAND, IDOK, 0);
        ::SendMessageW(contextPage, WM_COMMAND, IDCANCEL, 0);
        pageKeptEnter = ::IsWindow(dialog) && ::IsWindow(assocPage);

        SetTick(list, 0, true);  // 7Zip
        ClickTab(tab, 1);
        seen.secondPageShownOnClick =
            !::IsWindowVisible(assocPage) && ::IsWindowVisible(contextPage);
        seen.checksAtStart = MenuChecks(contextPage);
        for (int id : kMenuBoxes) {
            seen.labels.push_back(wintest::WindowText(::GetDlgItem(contextPage, id)));
        }
        for (HWND child = ::FindWindowExW(contextPage, nullptr, L"Button", nullptr);
             child != nullptr; child = ::FindWindowExW(contextPage, child, L"Button", nullptr)) {
            if ((::GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX) {
                seen.groups.push_back(wintest::WindowText(child));
            }
        }
        Press(contextPage, IDC_CTX_EXTRACT_HERE);
        Press(contextPage, IDC_CTX_OPEN_CMD);
        // Both pages keep their states while the user goes back and forth.
        ClickTab(tab, 0);
        seen.ticksBack = Ticks(list);
        ClickTab(tab, 1);
        seen.checksBack = MenuChecks(contextPage);
        extractHereBeforeOk = GetSettings().bShell_Archive_ExtractHere;
        Press(dialog, IDOK);
    }));

    EXPECT_EQ(seen.tabs, (std::vector<std::wstring>{L"확장자 연결", L"탐색기 메뉴"}));
    EXPECT_TRUE(seen.firstPageShownFirst);
    EXPECT_TRUE(seen.secondPageShownOnClick);
    EXPECT_TRUE(pageKeptEnter);
    std::vector<std::wstring> names;
    for (const SAssocRow& row : kAssocRows) {
        names.push_back(row.typeName);
    }
    EXPECT_EQ(seen.rows, names);
    EXPECT_EQ(seen.ticksAtStart, RowsTicked({6}));  // only Rar is ours
    EXPECT_EQ(seen.ticksBack, RowsTicked({0, 6}));
    EXPECT_EQ(seen.labels,
              (std::vector<std::wstring>{
                  L"여기에 풀기", L"알아서 풀기", L"하위 폴더에 풀기(파일명 폴더)",
                  L"Marlox으로 열기", L"\"폴더명.zip\"으로 압축하기",
                  L"여러개의 폴더선택시 각각의 \"폴더명.zip\"으로 압축하기",
                  L"7Zip으로 압축하기 창 띄우기", L"새 폴더 만들기", L"명령창(cmd.exe) 열기",
                  L"탐색기 메뉴를 계단식으로 보여주기", L"탐색기 메뉴에 아이콘 숨기기"}));
    EXPECT_EQ(seen.groups,
              (std::vector<std::wstring>{L"압축 파일 선택시", L"폴더 바닥 선택시", L"압축하기"}));
    // The defaults of the settings.
    const std::vector<bool> defaults = {true, true, false, true,  true, true,
                                        true, true, false, false, false};
    EXPECT_EQ(seen.checksAtStart, defaults);
    std::vector<bool> changed = defaults;
    changed[0] = false;
    changed[8] = true;
    EXPECT_EQ(seen.checksBack, changed);
    // Nothing reached the settings before OK.
    EXPECT_EQ(extractHereBeforeOk, 1);

    // The list applied: 7Zip associated with its own icon, its earlier program kept; Rar still
    // ours; the unticked rows not ours.
    const std::wstring program = GetModulePath();
    for (const assoctest::SRoot* root : kRoots) {
        SCOPED_TRACE(root->name);
        EXPECT_EQ(Value(*root, L".7z"), L"Marlox.7z");
        EXPECT_EQ(Value(*root, L"Marlox.7z"), L"Marlox File(7Zip)");
        EXPECT_EQ(Value(*root, L"Marlox.7z\\DefaultIcon"), GetModuleFolder() + L"Glyphset64.dll,2");
        EXPECT_EQ(Value(*root, L"Marlox.7z\\Shell\\Open\\Command"), L"\"" + program + L"\" \"%1\"");
        EXPECT_EQ(Value(*root, L"Marlox.rar\\DefaultIcon"),
                  GetModuleFolder() + L"Glyphset64.dll,4");
        EXPECT_EQ(Value(*root, L".zip"), L"<none>");
        EXPECT_FALSE(assoctest::KeyExists(*root, L"Marlox.zip"));
    }
    EXPECT_EQ(Value(kUserRoot, L".7z", L"Marlox_bak"), L"OtherApp.7z");
    EXPECT_EQ(Value(kUserRoot, L".rar"), L"Marlox.rar");

    // The menu choices: in the record, and saved where the shell extension reads them.
    EXPECT_EQ(GetSettings().bShell_Archive_ExtractHere, 0);
    EXPECT_EQ(GetSettings().bShell_Folder_OpenCmd, 1);
    EXPECT_EQ(assoctest::ReadSetting(L"bShell_Archive_ExtractHere"), 0u);
    EXPECT_EQ(assoctest::ReadSetting(L"bShell_Folder_OpenCmd"), 1u);
    EXPECT_EQ(assoctest::ReadSetting(L"bShell_Archive_ExtractAuto"), 1u);
}

TEST_F(SettingsDialogTest, CancelAndAnUntouchedListApplyNothing) {
    // Ours already, with a description an older version wrote: re-applying would replace it.
    assoctest::SetValue(kUserRoot, L".rar", L"", L"Marlox.rar");
    assoctest::SetValue(kUserRoot, L"Marlox.rar", L"", L"old");

    std::vector<bool> allTicked;
    std::vector<bool> noneTicked;
    ASSERT_TRUE(RunDialog([&](HWND dialog, HWND assocPage, HWND contextPage) {
        HWND list = ::GetDlgItem(assocPage, IDC_ASSOC_LIST);
        Press(assocPage, IDC_ASSOC_ALL);
        allTicked = Ticks(list);
        Press(assocPage, IDC_ASSOC_NONE);
        noneTicked = Ticks(list);
        SetTick(list, 1, true);
        Press(contextPage, IDC_CTX_EXTRACT_HERE);
        Press(dialog, IDCANCEL);
    }));
    EXPECT_EQ(allTicked, std::vector<bool>(kAssocRowCount, true));
    EXPECT_EQ(noneTicked, std::vector<bool>(kAssocRowCount, false));
    EXPECT_EQ(Value(kUserRoot, L".rar"), L"Marlox.rar");
    EXPECT_EQ(Value(kUserRoot, L"Marlox.rar"), L"old");
    EXPECT_EQ(Value(kUserRoot, L".zip"), L"<none>");
    EXPECT_EQ(GetSettings().bShell_Archive_ExtractHere, 1);
    EXPECT_EQ(assoctest::ReadSetting(L"bShell_Archive_ExtractHere"), 1u);

    // OK after only selecting a row: no tick changed, nothing is applied.
    ASSERT_TRUE(RunDialog([&](HWND dialog, HWND assocPage, HWND) {
        HWND list = ::GetDlgItem(assocPage, IDC_ASSOC_LIST);
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&item));
        Press(dialog, IDOK);
    }));
    EXPECT_EQ(Value(kUserRoot, L"Marlox.rar"), L"old");

    // A tick set and taken back again is a change: every row is applied anew.
    ASSERT_TRUE(RunDialog([&](HWND dialog, HWND assocPage, HWND) {
        HWND list = ::GetDlgItem(assocPage, IDC_ASSOC_LIST);
        SetTick(list, 1, true);
        SetTick(list, 1, false);
        Press(dialog, IDOK);
    }));
    EXPECT_EQ(Value(kUserRoot, L"Marlox.rar"), L"Marlox File(Rar)");
    EXPECT_EQ(Value(kMachineRoot, L".rar"), L"Marlox.rar");
    EXPECT_EQ(Value(kUserRoot, L".zip"), L"<none>");
}

}  // namespace
