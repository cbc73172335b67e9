// The menu rules' view of the real file system.
#pragma once

#include <windows.h>

#include "shellext/menu_plan.h"

class CWin32PathProbe : public IPathProbe {
  public:
    // Any attributes the call returns, for a file or a folder, count as existing. Any failure of
    // the call counts as absent.
    bool Exists(const std::wstring& path) const override {
        return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    bool IsFolder(const std::wstring& path) const override {
        DWORD attributes = ::GetFileAttributesW(path.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the
        // first check a missing path would read as a folder.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
};
