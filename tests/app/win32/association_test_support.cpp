/*
 * Registry helpers for the association tests: each key path is joined to a root's prefix before
 * any call, and string values are read back with a size query followed by a sized read.
 * CKeyTreeGuard copies a key, its values and all its subkeys into an SNode tree before it
 * optionally deletes the key. On destruction it deletes whatever is there and rebuilds the saved
 * tree. CAssociationKeysGuard keeps one such guard per extension key and per "Marlox" identifier
 * key under each root.
 */
#include "app/win32/association_test_support.h"

#include <utility>

#include "app/logic/file_associations.h"
#include "support/process.h"

namespace assoctest {

// The user root's prefix turns ".txt" into Software\Classes\.txt under HKEY_CURRENT_USER; the
// machine root uses the key as given. The third field is only a readable name.
const SRoot kUserRoot = {HKEY_CURRENT_USER, L"Software\\Classes\\", L"HKCU\\Software\\Classes"};
const SRoot kMachineRoot = {HKEY_CLASSES_ROOT, L"", L"HKCR"};
const SRoot* const kRoots[2] = {&kUserRoot, &kMachineRoot};

std::wstring Value(const SRoot& root, const std::wstring& key, const std::wstring& name) {
    const std::wstring path = root.prefix + key;
    DWORD type = 0;
    DWORD size = 0;
    const wchar_t* valueName = name.empty() ? nullptr : name.c_str();
    // The first call passes no buffer, so it only reports the type and byte size; any type is
    // accepted here so a non-string can be told apart from a missing value.
    if (::RegGetValueW(root.key, path.c_str(), valueName, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                       &size) != ERROR_SUCCESS) {
        return L"<none>";
    }
    if (type != REG_SZ) {
        return L"<not a string>";
    }
    // Bytes are halved into characters, plus one spare; an 8-byte "abc" with its terminator gives
    // 5 characters.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(root.key, path.c_str(), valueName, RRF_RT_REG_SZ, nullptr, text.data(),
                       &size) != ERROR_SUCCESS) {
        return L"<none>";
    }
    // The string is cut at the first terminator, so "abc\0\0" becomes "abc".
    text.resize(text.find(L'\0'));
    return text;
}

bool KeyExists(const SRoot& root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root.key, (root.prefix + key).c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(opened);
    return true;
}

void SetValue(const SRoot& root, const std::wstring& key, const std::wstring& name,
              const std::wstring& text) {
    ::RegSetKeyValueW(root.key, (root.prefix + key).c_str(), name.empty() ? nullptr : name.c_str(),
                      REG_SZ, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

struct CKeyTreeGuard::SNode {
    struct SValue {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<SValue> values;
    std::vector<std::pair<std::wstring, std::unique_ptr<SNode>>> children;
};

namespace {

// A null result means the key could not be opened, so the destructor only deletes and rebuilds
// nothing.
std::unique_ptr<CKeyTreeGuard::SNode> Save(HKEY parent, const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return nullptr;
    }
    auto node = std::make_unique<CKeyTreeGuard::SNode>();
    DWORD maxName = 0;
    DWORD maxValueName = 0;
    DWORD maxData = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxName, nullptr, nullptr,
                       &maxValueName, &maxData, nullptr, nullptr);
    for (DWORD i = 0;; ++i) {
        // The reported maximum lengths leave out the terminator, so one more character is allowed,
        // and the data buffer gets two spare bytes.
        std::wstring name(maxValueName + 1, L'\0');
        DWORD nameLength = maxValueName + 1;
        std::vector<BYTE> data(maxData + 2);
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(),
                            &dataSize) != ERROR_SUCCESS) {
            // The loop ends on the first failure, which is normally the end of the values.
            break;
        }
        name.resize(nameLength);
        data.resize(dataSize);
        node->values.push_back({name, type, data});
    }
    for (DWORD i = 0;; ++i) {
        std::wstring name(maxName + 1, L'\0');
        DWORD nameLength = maxName + 1;
        if (::RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        name.resize(nameLength);
        // A subkey that fails to open is stored as null, and Restore skips it.
        node->children.emplace_back(name, Save(key, name));
    }
    ::RegCloseKey(key);
    return node;
}

void Restore(HKEY parent, const std::wstring& path, const CKeyTreeGuard::SNode& node) {
    HKEY key = nullptr;
    // Creating the key brings back keys that were deleted; if this fails, that whole branch is
    // quietly left out.
    if (::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return;
    }
    for (const auto& value : node.values) {
        ::RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                         value.data.data(), static_cast<DWORD>(value.data.size()));
    }
    for (const auto& child : node.children) {
        if (child.second != nullptr) {
            Restore(key, child.first, *child.second);
        }
    }
    ::RegCloseKey(key);
}

}  // namespace

CKeyTreeGuard::CKeyTreeGuard(HKEY root, const std::wstring& path, bool clean)
    : m_root(root), m_path(path), m_saved(Save(root, path)) {
    if (clean) {
        ::RegDeleteTreeW(m_root, m_path.c_str());
        ::RegDeleteKeyW(m_root, m_path.c_str());
    }
}

CKeyTreeGuard::~CKeyTreeGuard() {
    ::RegDeleteTreeW(m_root, m_path.c_str());
    ::RegDeleteKeyW(m_root, m_path.c_str());
    if (m_saved != nullptr) {
        Restore(m_root, m_path, *m_saved);
    }
}

CAssociationKeysGuard::CAssociationKeysGuard(bool clean,
                                             const std::vector<std::wstring>& extraExtensions) {
    std::vector<std::wstring> extensions = extraExtensions;
    for (const SAssocRow& row : kAssocRows) {
        extensions.push_back(row.extension);
    }
    for (const SRoot* root : kRoots) {
        for (const std::wstring& extension : extensions) {
            // Every extension yields two keys, for example ".txt" and "Marlox.txt", and each is
            // guarded under both roots.
            for (const std::wstring& key : {extension, L"Marlox" + extension}) {
                m_keys.push_back(
                    std::make_unique<CKeyTreeGuard>(root->key, root->prefix + key, clean));
            }
        }
    }
}

DWORD ReadSetting(const wchar_t* name) {
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof(value);
    ::RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Marlox", name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size);
    return value;
}

std::wstring InstallFolder() {
    return test::Backslashes(MARLOX_BIN_FOLDER) + L"\\";
}

std::wstring InstalledProgram() {
    return InstallFolder() + L"Marlox.exe";
}

}  // namespace assoctest
