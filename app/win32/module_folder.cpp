/*
 * Each value is computed on its first call in a function-local static and then returned by
 * reference for the rest of the process.
 */
#include "app/win32/module_folder.h"

#include "app/logic/path_helpers.h"
#include "app/win32/module_file.h"

const std::wstring& GetModulePath() {
    static const std::wstring path = ModuleFileName(nullptr);
    return path;
}

const std::wstring& GetModuleFolder() {
    static const std::wstring folder = GetParentFolder(GetModulePath());
    return folder;
}
