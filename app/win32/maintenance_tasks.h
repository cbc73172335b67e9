// The maintenance work that the file associations and the settings dialog bring: the stand-alone
// start-up switches "/regdefault", "/unregall" and "/setup", and the settings command (F5).
// The start-up and the list view call them through here. Marlox.exe supplies the program's own
// (program_tasks.h) before it starts; a process without them (a window test that only watches
// the calls) ends on a switch without doing anything else and keeps the settings command grey.
#pragma once

#include <windows.h>

#include <functional>

struct SMaintenanceTasks {
    // "/regdefault": registers the default set of file associations.
    std::function<void()> registerDefaultAssociations;
    // "/unregall": removes every file association of the program.
    std::function<void()> unregisterAllAssociations;
    // The settings dialog, modal over owner (null for "/setup", where there is no window).
    std::function<void(HWND owner)> showSettingsDialog;
};

// The process's one set of tasks.
SMaintenanceTasks& GetMaintenanceTasks();

// The stand-alone switches, recognised only as the whole raw command line (case matters).
enum class EStandAloneSwitch { kNone, kRegisterDefault, kUnregisterAll, kSetup };
EStandAloneSwitch FindStandAloneSwitch(const wchar_t* rawCommandLine);
