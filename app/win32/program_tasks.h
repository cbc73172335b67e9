// The program's own maintenance tasks: the file associations of the stand-alone switches and
// the settings dialog. Marlox.exe hands them to the start-up and the list view through
// GetMaintenanceTasks(); the window tests hand in their own where they only watch the calls.
#pragma once

#include "app/win32/maintenance_tasks.h"

SMaintenanceTasks MakeProgramTasks();
