// A file system of named files and folders for the menu rules' tests.
#pragma once

#include <map>
#include <string>

#include "shellext/menu_plan.h"

// In-memory IPathProbe: a map from exact path text to whether that path is a folder, filled
// through chained File and Folder calls.
class FakeProbe : public IPathProbe {
  public:
    FakeProbe& File(const std::wstring& path) {
        // Registering the same path again keeps only the last kind given.
        m_entries[path] = false;
        return *this;
    }
    FakeProbe& Folder(const std::wstring& path) {
        m_entries[path] = true;
        return *this;
    }
    bool Exists(const std::wstring& path) const override { return m_entries.count(path) != 0; }
    bool IsFolder(const std::wstring& path) const override {
        auto it = m_entries.find(path);
        // A path with one trailing backslash is also tried without it, so "C:\\a\\" finds folder
        // "C:\\a"; Exists has no such fallback.
        if (it == m_entries.end() && !path.empty() && path.back() == L'\\') {
            it = m_entries.find(path.substr(0, path.size() - 1));
        }
        return it != m_entries.end() && it->second;
    }

  private:
    std::map<std::wstring, bool> m_entries;
};
