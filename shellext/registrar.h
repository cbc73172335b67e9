// Registration of the server: the registry script (resource "REGISTRY" 101) applied to
// HKEY_CLASSES_ROOT, and the type library from the DLL's own resources.
#pragma once

#include <windows.h>

#include "shellext/registry_script.h"

HRESULT RegisterServer();
HRESULT UnregisterServer();

// Applies one parsed script: on registration ForceRemove keys are deleted with their subtree and
// made anew, other keys are created when missing; on removal only ForceRemove keys are deleted
// (with their subtree) and every other key stays. Returns the first failure.
HRESULT ApplyRegistryScript(const RegistryScript& script, bool registering);
