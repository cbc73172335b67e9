// The settings record over a storage held in memory; the registry storage is tested under Wine.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/app_settings.h"

namespace {

// Values by name; names in unreadable answer as a value of another type would.
class CMemoryStorage : public ISettingsStorage {
  public:
    // Counts every call, including calls that fail, so a test can check that Load and Save each
    // open the storage once.
    bool Open() override {
        ++opened;
        return canOpen;
    }
    // A name that is missing, or that is marked in unreadable, returns false and leaves *value
    // untouched. Load is then expected to keep its default.
    bool ReadValue(const wchar_t* name, int32_t* value) override {
        auto found = values.find(name);
        if (found == values.end() || unreadable.count(name) != 0) {
            return false;
        }
        *value = found->second;
        return true;
    }
    // Updates values so later reads see the write, and appends to written so a test can check the
    // order of writes and any repeats.
    void WriteValue(const wchar_t* name, int32_t value) override {
        values[name] = value;
        written.emplace_back(name, value);
    }
    void Close() override { ++closed; }

    bool canOpen = true;
    int opened = 0;
    int closed = 0;
    std::map<std::wstring, int32_t> values;
    // A name counts as unreadable when it is present here, whatever bool it maps to.
    std::map<std::wstring, bool> unreadable;
    std::vector<std::pair<std::wstring, int32_t>> written;
};

// Load and Save each open and close the storage once, hence the two opens and two closes.
// setupMode is set to 1 but never appears among the nineteen writes.
TEST(AppSettings, FirstSaveWritesAllNineteenDefaultsInOrder) {
    CMemoryStorage storage;
    AppSettings settings;
    settings.Load(&storage);  // nothing stored yet: the defaults stay
    settings.setupMode = 1;   // never stored
    settings.Save(&storage);
    const std::vector<std::pair<std::wstring, int32_t>> expected = {
        {L"nWindowL", 100},
        {L"nWindowT", 100},
        {L"nWindowR", 800},
        {L"nWindowB", 600},
        {L"bIsMaximized", 0},
        {L"bSaveCodepage", 0},
        {L"nCodePage", 0},
        {L"bHidePassword", 1},
        {L"bShell_Archive_ExtractHere", 1},
        {L"bShell_Archive_ExtractAuto", 1},
        {L"bShell_Archive_ExtractSubFolder", 0},
        {L"bShell_Archive_OpenMarlox", 1},
        {L"bShell_Archive_Zip", 1},
        {L"bShell_Archive_MultiFolder", 1},
        {L"bShell_Archive_7ZipUI", 1},
        {L"bShell_Folder_NewFolder", 1},
        {L"bShell_Folder_OpenCmd", 0},
        {L"bShell_ShowSubmenu", 0},
        {L"bShell_HideIcon", 0},
    };
    EXPECT_EQ(storage.written, expected);
    EXPECT_EQ(storage.opened, 2);
    EXPECT_EQ(storage.closed, 2);
}

TEST(AppSettings, LoadTakesStoredValuesAndTheCodePageOnlyWhenKept) {
    struct Case {
        const char* what;
        std::map<std::wstring, int32_t> stored;
        int32_t codePage;
    };
    // nCodePage is taken only when bSaveCodepage is non-zero; a flag of 7 counts like 1. A set
    // flag with no stored code page leaves the default 0.
    const Case cases[] = {
        {"not kept", {{L"bSaveCodepage", 0}, {L"nCodePage", 949}}, 0},
        {"kept", {{L"bSaveCodepage", 1}, {L"nCodePage", 932}}, 932},
        {"any non-zero flag keeps it", {{L"bSaveCodepage", 7}, {L"nCodePage", 936}}, 936},
        {"kept but never stored", {{L"bSaveCodepage", 1}}, 0},
    };
    for (const Case& c : cases) {
        CMemoryStorage storage;
        storage.values = c.stored;
        AppSettings settings;
        settings.Load(&storage);
        EXPECT_EQ(settings.nCodePage, c.codePage) << c.what;
    }

    // nWindowL shows that negative values are taken as stored. nWindowT is absent, so its default
    // 100 stays.
    CMemoryStorage storage;
    storage.values = {{L"nWindowL", -5},
                      {L"nWindowB", 1000},
                      {L"bShell_HideIcon", 1},
                      {L"bHidePassword", 0},
                      {L"setupMode", 1}};
    storage.unreadable[L"nWindowB"] = true;  // a text value: the default stays
    AppSettings settings;
    settings.Load(&storage);
    EXPECT_EQ(settings.nWindowL, -5);
    EXPECT_EQ(settings.nWindowT, 100);
    EXPECT_EQ(settings.nWindowB, 600);
    EXPECT_EQ(settings.bShell_HideIcon, 1);
    EXPECT_EQ(settings.bHidePassword, 0);
    // setupMode is stored as 1 but still reads 0, so Load never reads it.
    EXPECT_EQ(settings.setupMode, 0);
}

// The flag only governs Load: Save writes the code page chosen during the run (936) and leaves the
// flag at 0.
TEST(AppSettings, CodePageIsSavedWhateverTheFlagSays) {
    CMemoryStorage storage;
    storage.values = {{L"bSaveCodepage", 0}, {L"nCodePage", 949}};
    AppSettings settings;
    settings.Load(&storage);
    EXPECT_EQ(settings.nCodePage, 0);
    settings.nCodePage = 936;  // chosen from the menu during the run
    settings.Save(&storage);
    EXPECT_EQ(storage.values[L"nCodePage"], 936);
    EXPECT_EQ(storage.values[L"bSaveCodepage"], 0);
}

// Open fails here, so Load keeps the default 100 instead of the stored 5, and Save writes nothing.
TEST(AppSettings, AStorageThatCannotOpenChangesNothing) {
    CMemoryStorage storage;
    storage.canOpen = false;
    storage.values = {{L"nWindowL", 5}};
    AppSettings settings;
    settings.Load(&storage);
    EXPECT_EQ(settings.nWindowL, 100);
    settings.Save(&storage);
    EXPECT_TRUE(storage.written.empty());
}

}  // namespace
