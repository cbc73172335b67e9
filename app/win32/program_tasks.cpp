/*
 * Builds the real task set. Each association task makes a fresh registry accessor and an
 * association object over strings built from the program's own path; the settings task is the
 * plain dialog function.
 */
#include "app/win32/program_tasks.h"

#include "app/logic/file_associations.h"
#include "app/win32/dlg_setting.h"
#include "app/win32/module_folder.h"
#include "app/win32/registry_classes.h"

SMaintenanceTasks MakeProgramTasks() {
    SMaintenanceTasks tasks;
    tasks.registerDefaultAssociations = [] {
        CRegistryClasses registry;
        CFileAssociations associations(&registry, MakeAssocStrings(GetModulePath()));
        associations.AssociateAllUnclaimed();
    };
    tasks.unregisterAllAssociations = [] {
        CRegistryClasses registry;
        CFileAssociations associations(&registry, MakeAssocStrings(GetModulePath()));
        associations.UnassociateAll();
    };
    tasks.showSettingsDialog = &ShowSettingsDialog;
    return tasks;
}
