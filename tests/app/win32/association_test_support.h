// What the association tests share: registry keys put back exactly as they were found (the test
// prefix is shared by every test that runs after), and the registry read back with the wide
// functions, so that values outside the ANSI code page come back as they are.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace assoctest {

// HKEY_CURRENT_USER\Software\Classes and HKEY_CLASSES_ROOT, as the program writes them. Under
// Wine the second is HKEY_LOCAL_MACHINE\Software\Classes alone, not merged with the first, so
// the tests look at each one themselves.
struct SRoot {
    HKEY key;
    const wchar_t* prefix;
    const wchar_t* name;
};
extern const SRoot kUserRoot;
extern const SRoot kMachineRoot;
extern const SRoot* const kRoots[2];

// The string value (empty name: the default value); "<none>" when the key or the value is
// missing, "<not a string>" for another type.
std::wstring Value(const SRoot& root, const std::wstring& key, const std::wstring& name = L"");
bool KeyExists(const SRoot& root, const std::wstring& key);
void SetValue(const SRoot& root, const std::wstring& key, const std::wstring& name,
              const std::wstring& text);

// One key with everything below it, saved when made (and taken away when clean is set) and put
// back as it was when destroyed.
class CKeyTreeGuard {
  public:
    CKeyTreeGuard(HKEY root, const std::wstring& path, bool clean);
    ~CKeyTreeGuard();
    CKeyTreeGuard(const CKeyTreeGuard&) = delete;
    CKeyTreeGuard& operator=(const CKeyTreeGuard&) = delete;

    struct SNode;

  private:
    HKEY m_root;
    std::wstring m_path;
    std::unique_ptr<SNode> m_saved;
};

// The extension and program identifier keys of every row of the table (and of the extra
// extensions named) under both roots.
class CAssociationKeysGuard {
  public:
    explicit CAssociationKeysGuard(bool clean = true,
                                   const std::vector<std::wstring>& extraExtensions = {});

  private:
    std::vector<std::unique_ptr<CKeyTreeGuard>> m_keys;
};

// HKCU\SOFTWARE\Marlox, taken away for the test.
class CSettingsKeyGuard : public CKeyTreeGuard {
  public:
    CSettingsKeyGuard() : CKeyTreeGuard(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox", true) {}
};

// A value of HKCU\SOFTWARE\Marlox, or 0xFFFFFFFF when missing.
DWORD ReadSetting(const wchar_t* name);

// The full path of the install folder's Marlox.exe, and of its folder (ending with '\').
std::wstring InstalledProgram();
std::wstring InstallFolder();

}  // namespace assoctest
