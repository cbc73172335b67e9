// The switches of the Explorer menu, read from the main program's settings key. The record and its
// value names are the contract with the main program's settings dialog.
#pragma once

#include <cstddef>

struct ShellSettings {
    int bShell_Archive_ExtractHere = 1;
    int bShell_Archive_ExtractAuto = 1;
    int bShell_Archive_ExtractSubFolder = 0;
    int bShell_Archive_OpenMarlox = 1;
    int bShell_Archive_Zip = 1;
    int bShell_Archive_MultiFolder = 1;
    int bShell_Archive_7ZipUI = 1;
    int bShell_Folder_NewFolder = 1;
    int bShell_Folder_OpenCmd = 0;
    int bShell_ShowSubmenu = 0;
    int bShell_HideIcon = 0;
};

// One registry value of the record: its name and the field it fills.
struct ShellSettingField {
    const wchar_t* name;
    int ShellSettings::*field;
};

extern const ShellSettingField g_shellSettingFields[];
extern const size_t g_shellSettingFieldCount;
