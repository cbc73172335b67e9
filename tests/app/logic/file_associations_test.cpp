// The association rules over a registry held in memory (case-insensitive key and value names, as
// the real one). The real registry under both roots is tested under Wine.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/file_associations.h"

namespace {

// Only ASCII A to Z are lowered, so names that differ only in those letters meet at one entry,
// while every other character compares exactly.
std::wstring Fold(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return text;
}

// Keys are kept under their root and folded path, each holding folded value names mapped to text;
// a root listed in closed can still be read but refuses every change.
class CMemoryClasses : public IClassesRegistry {
  public:
    using Key = std::pair<EClassesRoot, std::wstring>;

    // Reading creates a missing key on an open root, which is why asking about an extension leaves
    // its key behind; a missing value gives empty text but still true, and false comes only from a
    // key that is missing under a closed root.
    bool ReadString(EClassesRoot root, const std::wstring& key, const std::wstring& name,
                    std::wstring* text) override {
        text->clear();
        if (!Exists(root, key) && !CreateKey(root, key)) {
            return false;
        }
        auto& values = m_keys[{root, Fold(key)}];
        auto found = values.find(Fold(name));
        if (found != values.end()) {
            *text = found->second;
        }
        return true;
    }
    bool WriteString(EClassesRoot root, const std::wstring& key, const std::wstring& name,
                     const std::wstring& text) override {
        if (closed.count(root) != 0 || !CreateKey(root, key)) {
            return false;
        }
        m_keys[{root, Fold(key)}][Fold(name)] = text;
        return true;
    }
    // Under a closed root a key cannot be made, so this succeeds only when the key is already
    // there.
    bool CreateKey(EClassesRoot root, const std::wstring& key) override {
        if (closed.count(root) != 0) {
            return Exists(root, key);
        }
        // Parents come with their child, as RegCreateKeyEx makes them.
        for (size_t end = key.find(L'\\'); end != std::wstring::npos;
             end = key.find(L'\\', end + 1)) {
            // For "Marlox.zip\\Shell\\Open\\Command" this makes "marlox.zip", "marlox.zip\\shell"
            // and "marlox.zip\\shell\\open"; the key itself follows below.
            m_keys[{root, Fold(key.substr(0, end))}];
        }
        m_keys[{root, Fold(key)}];
        return true;
    }
    void DeleteValue(EClassesRoot root, const std::wstring& key,
                     const std::wstring& name) override {
        // Deleting never creates: it does nothing under a closed root or for a missing key.
        if (closed.count(root) == 0 && Exists(root, key)) {
            m_keys[{root, Fold(key)}].erase(Fold(name));
        }
    }
    void DeleteKeyTree(EClassesRoot root, const std::wstring& key) override {
        if (closed.count(root) != 0) {
            return;
        }
        const std::wstring folded = Fold(key);
        for (auto it = m_keys.begin(); it != m_keys.end();) {
            // The trailing backslash keeps a delete of "Marlox.zip" from also taking
            // "Marlox.zipx".
            bool below =
                it->first.first == root &&
                (it->first.second == folded || it->first.second.rfind(folded + L"\\", 0) == 0);
            // erase hands back the next position, so the walk stays valid while entries are
            // removed.
            it = below ? m_keys.erase(it) : std::next(it);
        }
    }
    // Counts notifications, so tests can check how many times a batch of changes was announced.
    void NotifyAssociationsChanged() override { ++notified; }

    bool Exists(EClassesRoot root, const std::wstring& key) const {
        return m_keys.count({root, Fold(key)}) != 0;
    }
    // The value, or "<none>" when the key or the value is missing.
    std::wstring Value(EClassesRoot root, const std::wstring& key, const std::wstring& name = L"") {
        auto k = m_keys.find({root, Fold(key)});
        if (k == m_keys.end()) {
            return L"<none>";
        }
        auto v = k->second.find(Fold(name));
        return v == k->second.end() ? L"<none>" : v->second;
    }
    // Goes straight into the map, ignoring closed and making no parents, so tests can set up any
    // state, including values on a closed root.
    void Set(EClassesRoot root, const std::wstring& key, const std::wstring& name,
             const std::wstring& text) {
        m_keys[{root, Fold(key)}][Fold(name)] = text;
    }

    std::set<EClassesRoot> closed;  // roots the user may read but not change
    int notified = 0;

  private:
    std::map<Key, std::map<std::wstring, std::wstring>> m_keys;
};

constexpr EClassesRoot kUser = EClassesRoot::kUserClasses;
constexpr EClassesRoot kMachine = EClassesRoot::kClassesRoot;
// Icon references are expected to be Glyphset64.dll in this program's folder.
const wchar_t kProgram[] = L"C:\\Programs\\Marlox\\Marlox.exe";

// Each test gets an empty registry and associations wired to it.
class FileAssociations : public ::testing::Test {
  protected:
    CMemoryClasses registry;
    CFileAssociations assoc{&registry, MakeAssocStrings(kProgram)};
};

TEST(AssocTable, RowsAndTheNamesAnAssociationIsMadeOf) {
    ASSERT_EQ(kAssocRowCount, 17);
    std::wstring order;
    for (const SAssocRow& row : kAssocRows) {
        order += std::wstring(row.typeName) + L"=" + row.extension + L"," + row.iconIndex + L" ";
    }
    EXPECT_EQ(order,
              L"7Zip=.7z,2 Zip=.zip,1 ZipX=.zipx,1 Lha=.lha,3 Lzh=.lzh,3 Alz=.alz,0 Rar=.rar,4 "
              L"001=.001,0 Tar=.tar,5 GZip=.gz,6 Tgz=.tgz,7 Bzip2=.bz2,8 Tbz2=.tbz2,8 Tbz=.tbz,8 "
              L"Cab=.cab,9 BlakHole=.bh,0 Jar=.jar,10 ");

    // A path with spaces and non-ASCII letters: the open command quotes both the program and %1,
    // and the icon reference swaps the file name for Glyphset64.dll in the same folder.
    const SAssocStrings strings = MakeAssocStrings(L"C:\\프로그램 파일\\Marlox.exe");
    EXPECT_EQ(strings.openCommand, L"\"C:\\프로그램 파일\\Marlox.exe\" \"%1\"");
    EXPECT_EQ(strings.keyName, L"Marlox");
    EXPECT_EQ(GetProgramIdentifier(strings, L".zip"), L"Marlox.zip");
    EXPECT_EQ(GetBackupValueName(strings), L"Marlox_bak");
    EXPECT_EQ(GetAssocDescription(L"7Zip"), L"Marlox File(7Zip)");
    EXPECT_EQ(GetIconReference(strings, L"10"), L"C:\\프로그램 파일\\Glyphset64.dll,10");
}

TEST_F(FileAssociations, AnotherProgramsAssociationIsBackedUpAndComesBack) {
    registry.Set(kUser, L".zip", L"", L"OtherApp.zip");
    EXPECT_FALSE(assoc.IsAssociatedWithUs(L".zip"));
    // The association is written under both roots.
    assoc.AssociateExtension(L".zip", L"Marlox File(Zip)", L"1");
    for (EClassesRoot root : {kUser, kMachine}) {
        EXPECT_EQ(registry.Value(root, L".zip"), L"Marlox.zip");
        EXPECT_EQ(registry.Value(root, L"Marlox.zip"), L"Marlox File(Zip)");
        EXPECT_EQ(registry.Value(root, L"Marlox.zip\\DefaultIcon"),
                  L"C:\\Programs\\Marlox\\Glyphset64.dll,1");
        EXPECT_EQ(registry.Value(root, L"Marlox.zip\\Shell"), L"Open");
        EXPECT_EQ(registry.Value(root, L"Marlox.zip\\Shell\\Open\\Command"),
                  L"\"C:\\Programs\\Marlox\\Marlox.exe\" \"%1\"");
    }
    EXPECT_EQ(registry.Value(kUser, L".zip", L"Marlox_bak"), L"OtherApp.zip");
    // The machine's key had nothing before us: nothing to keep.
    EXPECT_EQ(registry.Value(kMachine, L".zip", L"Marlox_bak"), L"<none>");
    EXPECT_TRUE(assoc.IsAssociatedWithUs(L".zip"));

    // A second time: the backup stays as the first association made it.
    assoc.AssociateExtension(L".zip", L"Marlox File(Zip)", L"1");
    EXPECT_EQ(registry.Value(kUser, L".zip", L"Marlox_bak"), L"OtherApp.zip");

    // Removing the association puts the user's backup back, deletes the backup value, and deletes
    // our identifier's key tree under both roots.
    assoc.UnassociateExtension(L".zip");
    EXPECT_EQ(registry.Value(kUser, L".zip"), L"OtherApp.zip");
    EXPECT_EQ(registry.Value(kUser, L".zip", L"Marlox_bak"), L"<none>");
    // No previous value: the key stays, empty.
    EXPECT_TRUE(registry.Exists(kMachine, L".zip"));
    EXPECT_EQ(registry.Value(kMachine, L".zip"), L"<none>");
    EXPECT_FALSE(registry.Exists(kUser, L"Marlox.zip"));
    EXPECT_FALSE(registry.Exists(kMachine, L"Marlox.zip\\Shell"));
    EXPECT_FALSE(assoc.IsAssociatedWithUs(L".zip"));
}

TEST_F(FileAssociations, WhoOwnsAnExtensionUnderTheTwoRoots) {
    struct SCase {
        const wchar_t* user;
        const wchar_t* machine;
        bool ours;
        bool any;
    };
    // The user root decides whenever it has a value; the machine root counts only when the user
    // value is empty, and our identifier matches in any letter case.
    const SCase cases[] = {
        {L"", L"", false, false},
        {L"Marlox.rar", L"", true, true},
        {L"", L"Marlox.rar", true, true},
        {L"Other.rar", L"Marlox.rar", false, true},  // the user's own choice wins
        {L"Marlox.rar", L"Other.rar", true, true},
        {L"marlox.RAR", L"", true, true},  // the same key, spelt otherwise
        {L"", L"Other.rar", false, true},
    };
    for (const SCase& c : cases) {
        // A fresh registry per case, since each read creates keys that would carry into the next
        // case.
        CMemoryClasses fresh;
        CFileAssociations test(&fresh, MakeAssocStrings(kProgram));
        // An empty string in the table means the value is left unset.
        if (*c.user != L'\0') {
            fresh.Set(kUser, L".rar", L"", c.user);
        }
        if (*c.machine != L'\0') {
            fresh.Set(kMachine, L".rar", L"", c.machine);
        }
        EXPECT_EQ(test.IsAssociatedWithUs(L".rar"), c.ours) << c.user << L"|" << c.machine;
        EXPECT_EQ(test.HasAnyAssociation(L".rar"), c.any) << c.user << L"|" << c.machine;
        // Asking leaves the extension keys behind, empty where they were missing.
        EXPECT_TRUE(fresh.Exists(kUser, L".rar") && fresh.Exists(kMachine, L".rar"));
    }
}

TEST_F(FileAssociations, AProgramThatTookTheExtensionAfterUsKeepsIt) {
    registry.Set(kUser, L".7z", L"", L"OtherApp.7z");
    assoc.AssociateExtension(L".7z", L"Marlox File(7Zip)", L"2");
    // A third program claims the extension afterwards, leaving our backup where it was.
    registry.Set(kUser, L".7z", L"", L"ThirdApp.7z");
    // The extension no longer names us, so its value stays; our backup and our identifier's key
    // tree still go.
    assoc.UnassociateExtension(L".7z");
    EXPECT_EQ(registry.Value(kUser, L".7z"), L"ThirdApp.7z");
    EXPECT_EQ(registry.Value(kUser, L".7z", L"Marlox_bak"), L"<none>");
    EXPECT_FALSE(registry.Exists(kUser, L"Marlox.7z"));

    // An extension nobody claims any more gets its earlier program back.
    registry.Set(kUser, L".7z", L"Marlox_bak", L"OtherApp.7z");
    registry.Set(kUser, L".7z", L"", L"");
    assoc.UnassociateExtension(L".7z");
    EXPECT_EQ(registry.Value(kUser, L".7z"), L"OtherApp.7z");
}

TEST_F(FileAssociations, ABackupNeverPointsBackAtUs) {
    // Our identifier spelt in other letters is our key all the same: it is not kept as a backup,
    // and a backup naming us (from anything that wrote one) is never restored.
    registry.Set(kUser, L".tar", L"", L"MARLOX.TAR");
    registry.Set(kMachine, L".tar", L"", L"Marlox.tar");
    registry.Set(kMachine, L".tar", L"Marlox_bak", L"marlox.tar");
    assoc.AssociateExtension(L".tar", L"Marlox File(Tar)", L"5");
    // MARLOX.TAR is our identifier in other letters, so nothing is backed up.
    EXPECT_EQ(registry.Value(kUser, L".tar", L"Marlox_bak"), L"<none>");
    assoc.UnassociateExtension(L".tar");
    for (EClassesRoot root : {kUser, kMachine}) {
        // The machine backup "marlox.tar" names us, so it is deleted rather than restored, leaving
        // no value under either root.
        EXPECT_EQ(registry.Value(root, L".tar"), L"<none>");
        EXPECT_EQ(registry.Value(root, L".tar", L"Marlox_bak"), L"<none>");
    }
}

TEST_F(FileAssociations, AClosedMachineRootLeavesTheUsersAssociationWorking) {
    registry.Set(kMachine, L".cab", L"", L"CabFolder");
    registry.closed.insert(kMachine);
    assoc.AssociateExtension(L".cab", L"Marlox File(Cab)", L"9");
    EXPECT_EQ(registry.Value(kUser, L".cab"), L"Marlox.cab");
    EXPECT_EQ(registry.Value(kUser, L"Marlox.cab\\Shell\\Open\\Command"),
              L"\"C:\\Programs\\Marlox\\Marlox.exe\" \"%1\"");
    // The closed machine root is left as it was, with no key made for our identifier.
    EXPECT_EQ(registry.Value(kMachine, L".cab"), L"CabFolder");
    EXPECT_FALSE(registry.Exists(kMachine, L"Marlox.cab"));
    // True because the user root, which names us, wins over the machine's CabFolder.
    EXPECT_TRUE(assoc.IsAssociatedWithUs(L".cab"));

    // An extension missing under the closed root cannot be created there: only the user's side.
    assoc.AssociateExtension(L".jar", L"Marlox File(Jar)", L"10");
    EXPECT_EQ(registry.Value(kUser, L".jar"), L"Marlox.jar");
    EXPECT_FALSE(registry.Exists(kMachine, L".jar"));

    assoc.UnassociateExtension(L".cab");
    EXPECT_EQ(registry.Value(kUser, L".cab"), L"<none>");
    EXPECT_EQ(registry.Value(kMachine, L".cab"), L"CabFolder");
}

TEST_F(FileAssociations, BulkOperations) {
    // Claimed under either root, by anyone (ourselves included): left alone.
    registry.Set(kUser, L".zip", L"", L"OtherApp.zip");
    registry.Set(kMachine, L".rar", L"", L"Marlox.rar");
    registry.Set(kMachine, L"Marlox.rar\\DefaultIcon", L"", L"old,4");
    // Any extension with a value under either root is skipped, even ours: .rar keeps its old icon.
    assoc.AssociateAllUnclaimed();
    // A single notification covers the whole batch.
    EXPECT_EQ(registry.notified, 1);
    EXPECT_EQ(registry.Value(kUser, L".zip"), L"OtherApp.zip");
    EXPECT_EQ(registry.Value(kUser, L".rar"), L"<none>");
    EXPECT_EQ(registry.Value(kMachine, L"Marlox.rar\\DefaultIcon"), L"old,4");
    for (const wchar_t* ext : {L".7z", L".jar", L".tbz", L".001"}) {
        EXPECT_EQ(registry.Value(kUser, ext), L"Marlox" + std::wstring(ext));
        // The bulk pass gives every row icon 0, unlike the settings choices, but keeps each row's
        // own description.
        EXPECT_EQ(registry.Value(kMachine, L"Marlox" + std::wstring(ext) + L"\\DefaultIcon"),
                  L"C:\\Programs\\Marlox\\Glyphset64.dll,0");
    }
    EXPECT_EQ(registry.Value(kUser, L"Marlox.7z"), L"Marlox File(7Zip)");
    // Nothing left to claim: no notification.
    assoc.AssociateAllUnclaimed();
    EXPECT_EQ(registry.notified, 1);

    assoc.UnassociateAll();
    // UnassociateAll announces every call, even the second one at 3, when nothing was ours.
    EXPECT_EQ(registry.notified, 2);
    for (const SAssocRow& row : kAssocRows) {
        EXPECT_FALSE(assoc.IsAssociatedWithUs(row.extension)) << row.extension;
    }
    EXPECT_EQ(registry.Value(kUser, L".zip"), L"OtherApp.zip");
    assoc.UnassociateAll();
    EXPECT_EQ(registry.notified, 3);
}

TEST_F(FileAssociations, TheSettingsChoicesUseEachRowsOwnIcon) {
    std::vector<bool> ticked(kAssocRowCount, false);
    ticked[0] = true;   // 7Zip
    ticked[16] = true;  // Jar
    registry.Set(kUser, L".zip", L"", L"Marlox.zip");
    registry.Set(kUser, L".zip", L"Marlox_bak", L"OtherApp.zip");
    // Ticked rows are associated with their own icon index (7Zip 2, Jar 10), and the unticked
    // .zip, which named us, is returned to its backup; one notification covers it all.
    assoc.ApplyChoices(ticked);
    EXPECT_EQ(registry.notified, 1);
    EXPECT_EQ(registry.Value(kMachine, L"Marlox.7z\\DefaultIcon"),
              L"C:\\Programs\\Marlox\\Glyphset64.dll,2");
    EXPECT_EQ(registry.Value(kUser, L"Marlox.jar\\DefaultIcon"),
              L"C:\\Programs\\Marlox\\Glyphset64.dll,10");
    EXPECT_EQ(registry.Value(kUser, L".zip"), L"OtherApp.zip");
    int ours = 0;
    for (const SAssocRow& row : kAssocRows) {
        ours += assoc.IsAssociatedWithUs(row.extension) ? 1 : 0;
    }
    // Only the two ticked rows remain ours.
    EXPECT_EQ(ours, 2);
}

}  // namespace
