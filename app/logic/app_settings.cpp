/*
 * Loads and saves the settings record through a table that pairs each stored name with a pointer
 * to the AppSettings member it fills, so Load and Save walk the same names in the same order. Both
 * do nothing when the storage is null or will not open, and close it after their loop. Load reads
 * the code page only when bSaveCodepage is already set, and that works because bSaveCodepage comes
 * earlier in the table and is read first in the same pass.
 */
#include "app/logic/app_settings.h"

namespace {

// A stored name and the member it maps to; the member pointer lets one loop serve all nineteen
// values.
struct SStoredField {
    const wchar_t* name;
    int32_t AppSettings::*field;
};

// Every stored value, in the order the key has always been read and written.
const SStoredField kStoredFields[] = {
    {L"nWindowL", &AppSettings::nWindowL},
    {L"nWindowT", &AppSettings::nWindowT},
    {L"nWindowR", &AppSettings::nWindowR},
    {L"nWindowB", &AppSettings::nWindowB},
    {L"bIsMaximized", &AppSettings::bIsMaximized},
    {L"bSaveCodepage", &AppSettings::bSaveCodepage},
    {L"nCodePage", &AppSettings::nCodePage},
    {L"bHidePassword", &AppSettings::bHidePassword},
    {L"bShell_Archive_ExtractHere", &AppSettings::bShell_Archive_ExtractHere},
    {L"bShell_Archive_ExtractAuto", &AppSettings::bShell_Archive_ExtractAuto},
    {L"bShell_Archive_ExtractSubFolder", &AppSettings::bShell_Archive_ExtractSubFolder},
    {L"bShell_Archive_OpenMarlox", &AppSettings::bShell_Archive_OpenMarlox},
    {L"bShell_Archive_Zip", &AppSettings::bShell_Archive_Zip},
    {L"bShell_Archive_MultiFolder", &AppSettings::bShell_Archive_MultiFolder},
    {L"bShell_Archive_7ZipUI", &AppSettings::bShell_Archive_7ZipUI},
    {L"bShell_Folder_NewFolder", &AppSettings::bShell_Folder_NewFolder},
    {L"bShell_Folder_OpenCmd", &AppSettings::bShell_Folder_OpenCmd},
    {L"bShell_ShowSubmenu", &AppSettings::bShell_ShowSubmenu},
    {L"bShell_HideIcon", &AppSettings::bShell_HideIcon},
};

}  // namespace

void AppSettings::Load(ISettingsStorage* storage) {
    if (storage == nullptr || !storage->Open()) {
        return;
    }
    for (const SStoredField& stored : kStoredFields) {
        // The code page of the last run only comes back when the user asked for it to be kept;
        // otherwise names are read automatically again.
        if (stored.field == &AppSettings::nCodePage && bSaveCodepage == 0) {
            // The skipped member keeps whatever it held before the call, its default on a first
            // load.
            continue;
        }
        int32_t value = 0;
        // A failed read leaves the member as it was, so a missing or mistyped value falls back to
        // the default.
        if (storage->ReadValue(stored.name, &value)) {
            this->*stored.field = value;
        }
    }
    storage->Close();
}

void AppSettings::Save(ISettingsStorage* storage) const {
    if (storage == nullptr || !storage->Open()) {
        return;
    }
    for (const SStoredField& stored : kStoredFields) {
        // No write result is checked, so one failed value does not stop the later ones.
        storage->WriteValue(stored.name, this->*stored.field);
    }
    storage->Close();
}

AppSettings& GetSettings() {
    // A function-local static is built on its first call, so the record exists before any caller
    // can reach it, whichever asks first.
    static AppSettings settings;
    return settings;
}
