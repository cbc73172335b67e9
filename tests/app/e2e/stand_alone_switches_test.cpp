// The stand-alone switches as a user runs them: the install folder's Marlox.exe started as a
// process of its own with "/regdefault", "/unregall" or "/setup", its effect read back from both
// roots of the registry; and an association made by a program installed outside the ANSI code
// page, opened by the shell.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/logic/file_associations.h"
#include "app/win32/association_test_support.h"
#include "resources/resource.h"
#include "support/process.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using assoctest::kMachineRoot;
using assoctest::kRoots;
using assoctest::kUserRoot;
using assoctest::Value;

int RunInstalled(const std::wstring& arguments) {
    return test::RunProgram(assoctest::InstalledProgram(), arguments);
}

// Every row of the table is associated under both roots with the given program, each with the
// icon index icon gives it.
void ExpectAssociated(const SAssocRow& row, const std::wstring& program, const std::wstring& icon) {
    const std::wstring ext = row.extension;
    const std::wstring id = L"Marlox" + ext;
    const std::wstring folder = program.substr(0, program.rfind(L'\\') + 1);
    for (const assoctest::SRoot* root : kRoots) {
        SCOPED_TRACE(std::wstring(root->name) + L"\\" + ext);
        EXPECT_EQ(Value(*root, ext), id);
        EXPECT_EQ(Value(*root, id), GetAssocDescription(row.typeName));
        EXPECT_EQ(Value(*root, id + L"\\DefaultIcon"), folder + L"Glyphset64.dll," + icon);
        EXPECT_EQ(Value(*root, id + L"\\Shell"), L"Open");
        EXPECT_EQ(Value(*root, id + L"\\Shell\\Open\\Command"), L"\"" + program + L"\" \"%1\"");
    }
}

void ExpectNoneOurs() {
    for (const SAssocRow& row : kAssocRows) {
        for (const assoctest::SRoot* root : kRoots) {
            SCOPED_TRACE(std::wstring(root->name) + L"\\" + row.extension);
            EXPECT_EQ(Value(*root, row.extension).rfind(L"Marlox", 0), std::wstring::npos);
            EXPECT_FALSE(assoctest::KeyExists(*root, L"Marlox" + std::wstring(row.extension)));
        }
    }
}

TEST(StandAloneSwitches, RegDefaultClaimsWhatNobodyHasAndUnregAllGivesItBack) {
    assoctest::CAssociationKeysGuard associations;
    assoctest::CSettingsKeyGuard settingsKey;
    assoctest::SetValue(kUserRoot, L".zip", L"", L"OtherApp.zip");
    assoctest::SetValue(kMachineRoot, L".cab", L"", L"CabFolder");
    // Ours already: left as it is, its icon included.
    assoctest::SetValue(kMachineRoot, L".rar", L"", L"Marlox.rar");
    assoctest::SetValue(kMachineRoot, L"Marlox.rar\\DefaultIcon", L"", L"old,4");

    ASSERT_EQ(RunInstalled(L"/regdefault"), 0);
    const std::wstring program = assoctest::InstalledProgram();
    for (const SAssocRow& row : kAssocRows) {
        const std::wstring ext = row.extension;
        if (ext != L".zip" && ext != L".cab" && ext != L".rar") {
            ExpectAssociated(row, program, L"0");
        }
    }
    EXPECT_EQ(Value(kUserRoot, L".zip"), L"OtherApp.zip");
    EXPECT_EQ(Value(kUserRoot, L".zip", L"Marlox_bak"), L"<none>");
    EXPECT_EQ(Value(kMachineRoot, L".zip"), L"<none>");
    EXPECT_EQ(Value(kMachineRoot, L".cab"), L"CabFolder");
    EXPECT_EQ(Value(kMachineRoot, L"Marlox.rar\\DefaultIcon"), L"old,4");
    EXPECT_EQ(Value(kUserRoot, L".rar"), L"<none>");
    // The exit saved the settings on this road too.
    EXPECT_EQ(assoctest::ReadSetting(L"nWindowR"), 800u);

    ASSERT_EQ(RunInstalled(L"/unregall"), 0);
    ExpectNoneOurs();
    EXPECT_EQ(Value(kUserRoot, L".zip"), L"OtherApp.zip");
    EXPECT_EQ(Value(kMachineRoot, L".cab"), L"CabFolder");
}

TEST(StandAloneSwitches, SetupPreselectsEveryExtensionAndAppliesOnlyOnOk) {
    assoctest::CAssociationKeysGuard associations;
    assoctest::CSettingsKeyGuard settingsKey;
    assoctest::SetValue(kUserRoot, L".zip", L"", L"OtherApp.zip");
    for (int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        test::CStartedProcess setup(assoctest::InstalledProgram(), L"/setup");
        ASSERT_TRUE(setup.Started());
        HWND dialog = setup.WaitForWindow(L"#32770", L"환경 설정");
        ASSERT_NE(dialog, nullptr);
        // The list of the first page, every row ticked.
        HWND list = nullptr;
        for (HWND page = ::FindWindowExW(dialog, nullptr, L"#32770", nullptr);
             page != nullptr && list == nullptr;
             page = ::FindWindowExW(dialog, page, L"#32770", nullptr)) {
            list = ::GetDlgItem(page, IDC_ASSOC_LIST);
        }
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), kAssocRowCount);
        for (int i = 0; i < kAssocRowCount; ++i) {
            EXPECT_EQ(::SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK),
                      static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)))
                << i;
        }
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, answer)));
        ASSERT_EQ(setup.Wait(), 0);
        // The process ended without a main window, its settings saved.
        EXPECT_EQ(assoctest::ReadSetting(L"bShell_Archive_ExtractHere"), 1u);
        if (answer == IDCANCEL) {
            ExpectNoneOurs();
            EXPECT_EQ(Value(kUserRoot, L".zip"), L"OtherApp.zip");
        }
    }
    for (const SAssocRow& row : kAssocRows) {
        ExpectAssociated(row, assoctest::InstalledProgram(), row.iconIndex);
    }
    EXPECT_EQ(Value(kUserRoot, L".zip", L"Marlox_bak"), L"OtherApp.zip");
}

// A program folder whose name the ANSI code page (949) cannot spell: the association names the
// program as it is, and the shell starts that program for an archive.
TEST(StandAloneSwitches, AProgramOutsideTheAnsiCodePageOpensItsArchives) {
    assoctest::CAssociationKeysGuard associations;
    assoctest::CSettingsKeyGuard settingsKey;
    test::ScratchFolder scratch;
    const std::wstring folder = scratch.Wide(L"Programmé 프로그램");
    fs::create_directories(fs::path(folder));
    for (const wchar_t* file :
         {L"Marlox.exe", L"Glyphset64.dll", L"Korean.ini", L"VersionNo.ini"}) {
        fs::copy_file(fs::path(assoctest::InstallFolder() + file), fs::path(folder + L"\\" + file));
    }
    const std::wstring program = folder + L"\\Marlox.exe";
    {
        test::CStartedProcess regDefault(program, L"/regdefault");
        ASSERT_EQ(regDefault.Wait(), 0);
    }
    ExpectAssociated(kAssocRows[1], program, L"0");  // Zip

    fs::copy_file(test::FixtureNative(L"window\\listing.zip"), scratch.Native(L"보관.zip"));
    SHELLEXECUTEINFOW open = {};
    open.cbSize = sizeof(open);
    open.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    open.lpVerb = L"open";
    const std::wstring archive = scratch.Wide(L"보관.zip");
    open.lpFile = archive.c_str();
    open.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(::ShellExecuteExW(&open));
    ASSERT_NE(open.hProcess, nullptr);
    test::CStartedProcess started(open.hProcess);
    wchar_t image[1024] = {};
    DWORD length = 1024;
    ASSERT_TRUE(::QueryFullProcessImageNameW(started.Handle(), 0, image, &length));
    EXPECT_EQ(fs::path(image), fs::path(program));
    // It lists the archive in its window; the user closes it.
    HWND window = started.WaitForWindow(L"MarloxMainFrame", L"");
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(started.Wait(30000), 0);
}

}  // namespace
