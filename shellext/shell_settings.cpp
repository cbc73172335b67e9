/*
 * Pairs each registry value name of the Explorer menu switches with the ShellSettings field it
 * fills, in one fixed order. A loop can then read or write every switch through the member pointer
 * without naming each field. Each name matches its field's name letter for letter.
 */
#include "shellext/shell_settings.h"

const ShellSettingField g_shellSettingFields[] = {
    {L"bShell_Archive_ExtractHere", &ShellSettings::bShell_Archive_ExtractHere},
    {L"bShell_Archive_ExtractAuto", &ShellSettings::bShell_Archive_ExtractAuto},
    {L"bShell_Archive_ExtractSubFolder", &ShellSettings::bShell_Archive_ExtractSubFolder},
    {L"bShell_Archive_OpenMarlox", &ShellSettings::bShell_Archive_OpenMarlox},
    {L"bShell_Archive_Zip", &ShellSettings::bShell_Archive_Zip},
    {L"bShell_Archive_MultiFolder", &ShellSettings::bShell_Archive_MultiFolder},
    {L"bShell_Archive_7ZipUI", &ShellSettings::bShell_Archive_7ZipUI},
    {L"bShell_Folder_NewFolder", &ShellSettings::bShell_Folder_NewFolder},
    {L"bShell_Folder_OpenCmd", &ShellSettings::bShell_Folder_OpenCmd},
    {L"bShell_ShowSubmenu", &ShellSettings::bShell_ShowSubmenu},
    {L"bShell_HideIcon", &ShellSettings::bShell_HideIcon},
};

// The count is taken from the array itself, so a row added to the table is counted without any
// other edit.
const size_t g_shellSettingFieldCount =
    sizeof(g_shellSettingFields) / sizeof(g_shellSettingFields[0]);
