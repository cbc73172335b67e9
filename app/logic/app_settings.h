// The main program's settings record, loaded at start-up and saved at exit. Its storage (the
// registry key "SOFTWARE\Marlox" under HKEY_CURRENT_USER on Windows) is also the contract with
// the shell extension, which reads the bShell_ values.
#pragma once

#include <cstdint>

// Where the values live: one 32-bit value per name.
class ISettingsStorage {
  public:
    virtual ~ISettingsStorage() = default;
    // Opens (or creates) the place the values live in; false when neither works.
    virtual bool Open() = 0;
    // Reads a value into *value; false (value untouched) when it is missing or its data is not
    // exactly 4 bytes of a number. A value stored as text is not a number, even when its
    // characters happen to fill 4 bytes.
    virtual bool ReadValue(const wchar_t* name, int32_t* value) = 0;
    // Writes a 32-bit value; failures are ignored.
    virtual void WriteValue(const wchar_t* name, int32_t value) = 0;
    virtual void Close() = 0;
};

struct AppSettings {
    int32_t setupMode = 0;  // not stored: started with "/setup"
    int32_t nWindowL = 100;
    int32_t nWindowT = 100;
    int32_t nWindowR = 800;
    int32_t nWindowB = 600;
    int32_t bIsMaximized = 0;
    int32_t bSaveCodepage = 0;
    int32_t nCodePage = 0;
    int32_t bHidePassword = 1;
    int32_t bShell_Archive_ExtractHere = 1;
    int32_t bShell_Archive_ExtractAuto = 1;
    int32_t bShell_Archive_ExtractSubFolder = 0;
    int32_t bShell_Archive_OpenMarlox = 1;
    int32_t bShell_Archive_Zip = 1;
    int32_t bShell_Archive_MultiFolder = 1;
    int32_t bShell_Archive_7ZipUI = 1;
    int32_t bShell_Folder_NewFolder = 1;
    int32_t bShell_Folder_OpenCmd = 0;
    int32_t bShell_ShowSubmenu = 0;
    int32_t bShell_HideIcon = 0;

    // Reads every stored value that exists; nCodePage only when bSaveCodepage is set.
    void Load(ISettingsStorage* storage);
    // Writes all nineteen values, nCodePage whatever bSaveCodepage says.
    void Save(ISettingsStorage* storage) const;
};

// The process's one settings record.
AppSettings& GetSettings();
