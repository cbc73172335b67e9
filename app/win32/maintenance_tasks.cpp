/*
 * Keeps the process's one task set in a function-local static and maps the exact, whole raw
 * command line onto one of the three stand-alone switches.
 */
#include "app/win32/maintenance_tasks.h"

#include <cwchar>

SMaintenanceTasks& GetMaintenanceTasks() {
    static SMaintenanceTasks tasks;
    return tasks;
}

// Null and any text that is not an exact, case-sensitive match, such as "/SETUP" or "/setup " with
// a trailing blank, give kNone.
EStandAloneSwitch FindStandAloneSwitch(const wchar_t* rawCommandLine) {
    if (rawCommandLine == nullptr) {
        return EStandAloneSwitch::kNone;
    }
    if (std::wcscmp(rawCommandLine, L"/regdefault") == 0) {
        return EStandAloneSwitch::kRegisterDefault;
    }
    if (std::wcscmp(rawCommandLine, L"/unregall") == 0) {
        return EStandAloneSwitch::kUnregisterAll;
    }
    if (std::wcscmp(rawCommandLine, L"/setup") == 0) {
        return EStandAloneSwitch::kSetup;
    }
    return EStandAloneSwitch::kNone;
}
