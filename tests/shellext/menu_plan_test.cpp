// The Explorer menu's rules: which items a selection gets, their order, texts and bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shellext/fake_probe.h"
#include "shellext/menu_plan.h"

namespace {

// The selection facts are kept beside the plan so that a test can check what was derived from the
// paths as well as the menu that came out of it.
struct Built {
    SelectionFacts facts;
    MenuPlan plan;
};

// The facts must be computed first because BuildMenuPlan takes them as input. The defaults mean
// unchanged settings, a default MenuContext and no drop folder.
Built Build(const std::vector<std::wstring>& paths, const FakeProbe& probe,
            const ShellSettings& settings = ShellSettings(), MenuContext context = MenuContext(),
            const std::wstring& dropFolder = L"") {
    Built built;
    built.facts = ComputeSelectionFacts(paths, dropFolder, probe);
    built.plan = BuildMenuPlan(settings, paths, built.facts, context, probe);
    return built;
}

// The command ids are listed in plan order, so one comparison checks presence and order together.
// The popup entry shows up as 0, as the submenu test expects.
std::vector<int> Commands(const MenuPlan& plan) {
    std::vector<int> commands;
    for (const PlannedItem& item : plan.items) {
        commands.push_back(item.command);
    }
    return commands;
}

// This returns the text of the first item with the given command. "(missing)" makes an absent item
// fail visibly in the message instead of matching an empty expected text.
std::wstring TextOf(const MenuPlan& plan, int command) {
    for (const PlannedItem& item : plan.items) {
        if (item.command == command) {
            return item.text;
        }
    }
    return L"(missing)";
}

// Both ".ZIP" and ".Exe" match, so case is ignored. ".tar.gz" and ".tbz2" are matched as whole
// extensions, not just by their final letters.
TEST(NameClass, ExtensionsAreMatchedWholeAndWithoutCase) {
    EXPECT_EQ(GetNameClass(L"C:\\a\\x.ZIP"), NameClass::Archive);
    EXPECT_EQ(GetNameClass(L"C:\\a\\x.tar.gz"), NameClass::Archive);
    EXPECT_EQ(GetNameClass(L"C:\\a\\x.tbz2"), NameClass::Archive);
    EXPECT_EQ(GetNameClass(L"C:\\a\\setup.Exe"), NameClass::Program);
    // ".z" and ".ar" are inside ".zip;" and ".tar;" but are not extensions of the list.
    EXPECT_EQ(GetNameClass(L"C:\\a\\x.z"), NameClass::None);
    EXPECT_EQ(GetNameClass(L"C:\\a\\x.ar"), NameClass::None);
    EXPECT_EQ(GetNameClass(L"C:\\a\\noext"), NameClass::None);
}

TEST(MenuPlan, OneZipWithDefaultsGetsExactlyThreeItems) {
    FakeProbe probe;
    probe.File(L"C:\\docs\\a.zip");
    // With 4 as the context's last field, the three items are inserted at positions 4, 5 and 6.
    // The current folder keeps its trailing backslash.
    Built b = Build({L"C:\\docs\\a.zip"}, probe, ShellSettings(), MenuContext{false, false, 6, 4});
    EXPECT_EQ(Commands(b.plan),
              (std::vector<int>{kCmdExtractHere, kCmdExtractAuto, kCmdOpenMarlox}));
    EXPECT_EQ(b.plan.items[0].text, L"여기에 풀기(&X)");
    EXPECT_EQ(b.plan.items[1].text, L"알아서 풀기(&Z)");
    EXPECT_EQ(b.plan.items[2].text, L"Marlox으로 열기(&S)");
    // Inserted one after another from Explorer's index.
    EXPECT_EQ(b.plan.items[0].position, 4);
    EXPECT_EQ(b.plan.items[2].position, 6);
    EXPECT_EQ(b.plan.currentFolder, L"C:\\docs\\");
}

TEST(MenuPlan, SubFolderItemNamesTheArchiveOrSaysEach) {
    ShellSettings settings;
    settings.bShell_Archive_ExtractSubFolder = 1;
    FakeProbe probe;
    probe.File(L"C:\\d\\set.tar.gz").File(L"C:\\d\\b.rar");
    // One archive names its own target folder with only the last extension dropped: "set.tar.gz"
    // gives "set.tar\".
    EXPECT_EQ(TextOf(Build({L"C:\\d\\set.tar.gz"}, probe, settings).plan, kCmdExtractSubFolder),
              L"set.tar\\에 풀기(&E)");
    // With two archives, both the subfolder text and the automatic-extract text switch to their
    // "each" forms.
    Built several = Build({L"C:\\d\\set.tar.gz", L"C:\\d\\b.rar"}, probe, settings);
    EXPECT_EQ(TextOf(several.plan, kCmdExtractSubFolder), L"각각 하위폴더에 풀기(&E)");
    EXPECT_EQ(TextOf(several.plan, kCmdExtractAuto), L"각각 알아서 풀기(&Z)");
}

// A plain text file under default settings gets only the zip item and the 7-Zip dialog item. The
// proposed name comes from the file's base name.
TEST(MenuPlan, TextFileGetsAZipNameThatIsFree) {
    FakeProbe probe;
    probe.Folder(L"C:\\docs").File(L"C:\\docs\\notes.txt");
    Built b = Build({L"C:\\docs\\notes.txt"}, probe);
    EXPECT_EQ(Commands(b.plan), (std::vector<int>{kCmdZipSelection, kCmdSevenZipDialog}));
    EXPECT_EQ(b.plan.items[0].text, L"notes.zip으로 압축하기(&Q)");
    EXPECT_EQ(b.plan.zipName, L"notes.zip");
    // 7-Zip's dialog proposes the bare base name; it adds the extension itself.
    EXPECT_EQ(GetSevenZipArchiveName({L"C:\\docs\\notes.txt"}, b.facts, probe), L"notes");

    // Once "notes.zip" exists as a file and "notes (2).zip" exists as a folder, the next free name
    // is "notes (3).zip". So a folder also counts as taken, and numbering continues from 2.
    probe.File(L"C:\\docs\\notes.zip").Folder(L"C:\\docs\\notes (2).zip");
    EXPECT_EQ(Build({L"C:\\docs\\notes.txt"}, probe).plan.zipName, L"notes (3).zip");
}

TEST(MenuPlan, ZipNameStopsAtNinetyNine) {
    FakeProbe probe;
    probe.File(L"C:\\d\\n.zip");
    // Every name from "n (2).zip" to "n (120).zip" is taken. MakeZipName still returns "n
    // (99).zip", so the search stops at 99 even though that name exists.
    for (int n = 2; n <= 120; ++n) {
        probe.File(L"C:\\d\\n (" + std::to_wstring(n) + L").zip");
    }
    EXPECT_EQ(MakeZipName(L"n", L"C:\\d\\", probe), L"n (99).zip");
}

TEST(MenuPlan, DriveRootIsCompressedIntoItselfUnderItsLetter) {
    FakeProbe probe;
    probe.Folder(L"C:\\");
    // GetFolderName gives an empty string for "C:\", yet the zip and 7-Zip names use the drive
    // letter. The current folder is the root itself.
    Built b = Build({L"C:\\"}, probe);
    EXPECT_TRUE(b.facts.singleFolder);
    EXPECT_EQ(TextOf(b.plan, kCmdZipFolder), L"C.zip으로 압축하기(&Q)");
    EXPECT_EQ(b.plan.currentFolder, L"C:\\");
    EXPECT_EQ(GetSevenZipArchiveName({L"C:\\"}, b.facts, probe), L"C");
}

TEST(MenuPlan, ThreeFoldersAreNamedAfterTheirParent) {
    FakeProbe probe;
    probe.Folder(L"C:\\work").Folder(L"C:\\work\\a").Folder(L"C:\\work\\b").Folder(L"C:\\work\\c");
    // Several folders are named after their common parent, "work". A selection of only folders
    // also gets the per-folder zip item, placed between the zip and 7-Zip items.
    Built b = Build({L"C:\\work\\a", L"C:\\work\\b", L"C:\\work\\c"}, probe);
    EXPECT_TRUE(b.facts.allFolders);
    EXPECT_EQ(Commands(b.plan),
              (std::vector<int>{kCmdZipSelection, kCmdZipEachFolder, kCmdSevenZipDialog}));
    EXPECT_EQ(b.plan.items[0].text, L"work.zip으로 압축하기(&Q)");
    EXPECT_EQ(b.plan.items[1].text, L"각각 폴더명으로 압축하기");
    EXPECT_EQ(GetSevenZipArchiveName({L"C:\\work\\a", L"C:\\work\\b"}, b.facts, probe), L"work");
}

TEST(MenuPlan, ArchivesMixedWithAnotherFileGetNoExtractItems) {
    FakeProbe probe;
    probe.File(L"C:\\d\\a.zip").File(L"C:\\d\\b.7z").File(L"C:\\d\\c.txt");
    // A single non-archive among archives removes every extract item. The zip name then comes from
    // the parent folder "d".
    Built b = Build({L"C:\\d\\a.zip", L"C:\\d\\b.7z", L"C:\\d\\c.txt"}, probe);
    EXPECT_FALSE(b.facts.allArchives);
    EXPECT_EQ(Commands(b.plan), (std::vector<int>{kCmdZipSelection, kCmdSevenZipDialog}));
    EXPECT_EQ(b.plan.zipName, L"d.zip");

    // A selected name that does not exist is never taken for an archive.
    Built missing = Build({L"C:\\d\\a.zip", L"C:\\d\\gone.zip"}, probe);
    EXPECT_FALSE(missing.facts.allArchives);
}

TEST(MenuPlan, FolderBackgroundPutsFolderCommandsOnTop) {
    FakeProbe probe;
    probe.Folder(L"C:\\docs");
    // Here the context's fields are true, false, 6 and 3. The new-folder item still goes in at
    // position 0, not at the context index 3.
    MenuContext background{true, false, 6, 3};
    Built b = Build({L"C:\\docs"}, probe, ShellSettings(), background);
    ASSERT_EQ(Commands(b.plan), (std::vector<int>{kCmdNewFolder}));
    EXPECT_EQ(b.plan.items[0].position, 0);
    EXPECT_EQ(b.plan.items[0].text, L"새 폴더(&N)");

    ShellSettings settings;
    settings.bShell_Folder_OpenCmd = 1;
    Built withCmd = Build({L"C:\\docs"}, probe, settings, background);
    // The new-folder item goes in at position 0 after the command window: it ends up on top.
    ASSERT_EQ(Commands(withCmd.plan), (std::vector<int>{kCmdOpenCmd, kCmdNewFolder}));
    EXPECT_EQ(withCmd.plan.items[0].bitmap, kBitmapConsole);
    EXPECT_EQ(withCmd.plan.items[1].position, 0);

    // Setting the second context field adds the administrator command window right after the plain
    // one.
    MenuContext shift{true, true, 6, 3};
    EXPECT_EQ(Commands(Build({L"C:\\docs"}, probe, settings, shift).plan),
              (std::vector<int>{kCmdOpenCmd, kCmdOpenCmdAdmin, kCmdNewFolder}));
    // The same context with 5 instead of 6 in its third field leaves out the administrator item.
    MenuContext oldWindows{true, true, 5, 3};
    EXPECT_EQ(Commands(Build({L"C:\\docs"}, probe, settings, oldWindows).plan),
              (std::vector<int>{kCmdOpenCmd, kCmdNewFolder}));
}

TEST(MenuPlan, NetworkFolderGetsNoCommandWindow) {
    ShellSettings settings;
    settings.bShell_Folder_OpenCmd = 1;
    FakeProbe probe;
    probe.Folder(L"\\\\server\\share\\dir");
    // A path starting with "\\" gets no command-window item even with bShell_Folder_OpenCmd on.
    // The zip name uses the last component, "dir".
    Built b = Build({L"\\\\server\\share\\dir"}, probe, settings);
    EXPECT_EQ(Commands(b.plan), (std::vector<int>{kCmdZipFolder, kCmdSevenZipDialog}));
    EXPECT_EQ(b.plan.zipName, L"dir.zip");
}

TEST(MenuPlan, SubmenuHoldsTheItemsAndIsRemovedWhenEmpty) {
    ShellSettings settings;
    settings.bShell_ShowSubmenu = 1;
    FakeProbe probe;
    probe.File(L"C:\\d\\a.zip");
    // With the submenu on, a popup entry with command 0 and text "Marlox" takes the context index
    // 2. The archive items follow it, flagged inPopup.
    Built b = Build({L"C:\\d\\a.zip"}, probe, settings, MenuContext{false, false, 6, 2});
    ASSERT_EQ(Commands(b.plan),
              (std::vector<int>{0, kCmdExtractHere, kCmdExtractAuto, kCmdOpenMarlox}));
    EXPECT_EQ(b.plan.items[0].text, L"Marlox");
    EXPECT_EQ(b.plan.items[0].position, 2);
    EXPECT_TRUE(b.plan.items[1].inPopup);
    EXPECT_FALSE(b.plan.popupRemoved);

    // With all three archive items switched off, the popup entry is still planned but marked
    // popupRemoved.
    settings.bShell_Archive_ExtractHere = 0;
    settings.bShell_Archive_ExtractAuto = 0;
    settings.bShell_Archive_OpenMarlox = 0;
    Built empty = Build({L"C:\\d\\a.zip"}, probe, settings);
    EXPECT_EQ(Commands(empty.plan), (std::vector<int>{0}));
    EXPECT_TRUE(empty.plan.popupRemoved);
}

TEST(MenuPlan, LastFileSetupExeOffersOpen) {
    FakeProbe probe;
    probe.File(L"C:\\d\\readme.txt").File(L"C:\\d\\setup.exe");
    // "Open with Marlox" is appended only because the last selected file is setup.exe; the order
    // of the selection decides this.
    Built b = Build({L"C:\\d\\readme.txt", L"C:\\d\\setup.exe"}, probe);
    EXPECT_EQ(Commands(b.plan),
              (std::vector<int>{kCmdZipSelection, kCmdSevenZipDialog, kCmdOpenMarlox}));
    // The other way round the last file is no program.
    Built reversed = Build({L"C:\\d\\setup.exe", L"C:\\d\\readme.txt"}, probe);
    EXPECT_EQ(Commands(reversed.plan), (std::vector<int>{kCmdZipSelection, kCmdSevenZipDialog}));
}

TEST(MenuPlan, DropFolderBecomesTheCurrentFolderWhenItExists) {
    FakeProbe probe;
    probe.File(L"C:\\d\\a.zip").Folder(L"D:\\target");
    // A drop folder becomes the current folder only when the probe knows it as a folder. Otherwise
    // the first path's folder is used, with a trailing backslash.
    EXPECT_EQ(ComputeSelectionFacts({L"C:\\d\\a.zip"}, L"D:\\target", probe).currentFolder,
              L"D:\\target");
    EXPECT_EQ(ComputeSelectionFacts({L"C:\\d\\a.zip"}, L"D:\\gone", probe).currentFolder,
              L"C:\\d\\");
}

TEST(MenuPlan, FolderNames) {
    // A trailing backslash is ignored. A drive root, with or without its backslash, gives an empty
    // name, while a UNC path ending in a share gives the share's name.
    EXPECT_EQ(GetFolderName(L"C:\\a\\b"), L"b");
    EXPECT_EQ(GetFolderName(L"C:\\a\\b\\"), L"b");
    EXPECT_EQ(GetFolderName(L"C:\\"), L"");
    EXPECT_EQ(GetFolderName(L"C:"), L"");
    EXPECT_EQ(GetFolderName(L"\\\\server\\share\\"), L"share");
}

}  // namespace
