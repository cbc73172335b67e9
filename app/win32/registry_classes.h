// The association rules' registry on Windows: HKEY_CURRENT_USER\Software\Classes and
// HKEY_CLASSES_ROOT, strings written in the thread's ANSI code page where they fit it, and the
// shell told when associations changed.
#pragma once

#include <windows.h>

#include <string>

#include "app/logic/file_associations.h"

class CRegistryClasses : public IClassesRegistry {
  public:
    bool ReadString(EClassesRoot root, const std::wstring& key, const std::wstring& name,
                    std::wstring* text) override;
    bool WriteString(EClassesRoot root, const std::wstring& key, const std::wstring& name,
                     const std::wstring& text) override;
    bool CreateKey(EClassesRoot root, const std::wstring& key) override;
    void DeleteValue(EClassesRoot root, const std::wstring& key, const std::wstring& name) override;
    void DeleteKeyTree(EClassesRoot root, const std::wstring& key) override;
    void NotifyAssociationsChanged() override;
};

// Whether text comes back unchanged from the thread's ANSI code page. Best-fit mapping turns
// characters the code page lacks into look-alikes (é into e) without reporting a loss, so only
// converting back tells.
bool ConvertsExactlyToAnsi(const std::wstring& text);

// Writes a string value (REG_SZ). Through the narrow registry function in the thread's ANSI code
// page, as the program has always written its associations, when name and text both convert
// exactly; otherwise through the wide function, so that a program installed under a path
// outside the code page still gets an open command that names it.
bool SetStringValue(HKEY key, const std::wstring& name, const std::wstring& text);

// Deletes subkey of key with everything below it (an empty subkey: key itself). Stops at a
// subkey that cannot be deleted rather than trying it for ever.
void DeleteKeyTree(HKEY key, const std::wstring& subkey);
