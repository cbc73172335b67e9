// The new-folder command of a folder background: make "새 폴더" (or the next free numbered name)
// and put Explorer's view into renaming it.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <string>

// Without a site nothing happens. Returns the created folder's path (empty when none was made).
std::wstring CreateNewFolderAndRename(IUnknown* site, const std::wstring& folder);
