/*
 * Implements the association rules' registry over two roots: the per-user classes below
 * HKEY_CURRENT_USER and HKEY_CLASSES_ROOT. Every key path passes through Resolve. Reads and writes
 * open the key on demand, creating it when it is absent, and close it before returning; the
 * deletes only open. Strings are written narrow when name and text survive a round trip through
 * the thread's ANSI code page, otherwise wide. Key trees are removed depth-first, children before
 * the key.
 */
#include "app/win32/registry_classes.h"

#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The root key and the path below it.
struct SKeyPath {
    HKEY root;
    std::wstring path;
};

// Example: kUserClasses with ".zip" gives HKEY_CURRENT_USER and "Software\\Classes\\.zip". Every
// other root maps to HKEY_CLASSES_ROOT with the key unchanged.
SKeyPath Resolve(EClassesRoot root, const std::wstring& key) {
    if (root == EClassesRoot::kUserClasses) {
        return {HKEY_CURRENT_USER, L"Software\\Classes\\" + key};
    }
    return {HKEY_CLASSES_ROOT, key};
}

// Opens the key with the access asked for; creates it when it cannot be opened.
HKEY OpenOrCreate(EClassesRoot root, const std::wstring& key, REGSAM access) {
    SKeyPath where = Resolve(root, key);
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(where.root, where.path.c_str(), 0, access, &opened) == ERROR_SUCCESS) {
        return opened;
    }
    // Reached only when opening failed; if creating fails too, the null result becomes false in
    // each caller. The caller owns the returned handle and closes it.
    if (::RegCreateKeyExW(where.root, where.path.c_str(), 0, nullptr, 0, access, nullptr, &opened,
                          nullptr) == ERROR_SUCCESS) {
        return opened;
    }
    return nullptr;
}

// Narrow text in the thread's ANSI code page; empty for empty text.
std::string ToAnsi(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    // The first call, given no buffer, measures the byte count; the second fills a string of
    // exactly that size. Because the length is passed explicitly, the result carries no terminator
    // of its own.
    int size = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()),
                          bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring FromAnsi(const std::string& bytes) {
    if (bytes.empty()) {
        return std::wstring();
    }
    // Same measure-then-fill pattern back to UTF-16; a failed measure gives empty.
    int size = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                     nullptr, 0);
    if (size <= 0) {
        return std::wstring();
    }
    std::wstring text(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                          text.data(), size);
    return text;
}

}  // namespace

// Empty text converts exactly. Non-empty text whose conversion fails comes back empty, differs
// from the original and so gives false.
bool ConvertsExactlyToAnsi(const std::wstring& text) {
    return FromAnsi(ToAnsi(text)) == text;
}

bool SetStringValue(HKEY key, const std::wstring& name, const std::wstring& text) {
    // The name and the text are checked separately; if either fails the round trip, both go
    // through the wide call.
    if (ConvertsExactlyToAnsi(name) && ConvertsExactlyToAnsi(text)) {
        const std::string narrowName = ToAnsi(name);
        const std::string narrowText = ToAnsi(text);
        // Sizes include the terminator: "abc" is 4 bytes narrow and 8 bytes wide.
        return ::RegSetValueExA(key, narrowName.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(narrowText.c_str()),
                                static_cast<DWORD>(narrowText.size() + 1)) == ERROR_SUCCESS;
    }
    return ::RegSetValueExW(
               key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

namespace {

// The name of the key's first subkey; false when it has none.
bool FirstSubkey(HKEY key, std::wstring* name) {
    // Key names are at most 255 characters.
    wchar_t buffer[256] = {};
    // On input the buffer length in characters including the terminator; on success it holds the
    // name's length without it.
    DWORD length = 256;
    // Always index 0, because the caller deletes each subkey it is given, so the next call finds
    // the following one.
    if (::RegEnumKeyExW(key, 0, buffer, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    name->assign(buffer, length);
    return true;
}

}  // namespace

// RegDeleteKeyW removes only a key without subkeys, so every child is deleted recursively first; a
// subkey that cannot be opened is left as it is.
void DeleteKeyTree(HKEY key, const std::wstring& subkey) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(key, subkey.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE,
                        &opened) != ERROR_SUCCESS) {
        return;  // not there: nothing to delete
    }
    std::wstring child;
    std::wstring next;
    while (FirstSubkey(opened, &child)) {
        DeleteKeyTree(opened, child);
        // A first subkey that is still there (no right to delete it) would be taken again and
        // again for ever.
        if (FirstSubkey(opened, &next) && next == child) {
            // Leaving here also leaves this key's later subkeys in place, so the delete below
            // leaves the key standing.
            break;
        }
    }
    ::RegCloseKey(opened);
    ::RegDeleteKeyW(key, subkey.c_str());
}

// Because OpenOrCreate is used, a missing key is created. A missing or non-string value still
// returns true with text empty; false only when the key can neither be opened nor created. An
// empty name reads the key's default value.
bool CRegistryClasses::ReadString(EClassesRoot root, const std::wstring& key,
                                  const std::wstring& name, std::wstring* text) {
    text->clear();
    HKEY opened = OpenOrCreate(root, key, KEY_QUERY_VALUE);
    if (opened == nullptr) {
        return false;
    }
    DWORD type = 0;
    DWORD size = 0;
    const wchar_t* valueName = name.empty() ? nullptr : name.c_str();
    LONG result = ::RegQueryValueExW(opened, valueName, nullptr, &type, nullptr, &size);
    if (result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        // The value may change between the two calls: ask again while it grows.
        std::vector<wchar_t> buffer;
        do {
            // Example: a size of 10 bytes gives a 6-element buffer with size set back to 10, so
            // the extra element stays zero and ends the text even when the data has no terminator.
            buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
            size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
            result = ::RegQueryValueExW(opened, valueName, nullptr, &type,
                                        reinterpret_cast<BYTE*>(buffer.data()), &size);
        } while (result == ERROR_MORE_DATA);
        if (result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
            // The stored data need not end with its terminator, or may hold several.
            text->assign(buffer.data(), size / sizeof(wchar_t));
            // find returns npos when there is no null, and min then keeps the whole text; "ab\0c"
            // becomes "ab".
            text->erase(std::min(text->find(L'\0'), text->size()));
        }
    }
    ::RegCloseKey(opened);
    return true;
}

bool CRegistryClasses::WriteString(EClassesRoot root, const std::wstring& key,
                                   const std::wstring& name, const std::wstring& text) {
    // A missing key is created first, so a write succeeds on a fresh classes tree.
    HKEY opened = OpenOrCreate(root, key, KEY_SET_VALUE);
    if (opened == nullptr) {
        return false;
    }
    bool written = SetStringValue(opened, name, text);
    ::RegCloseKey(opened);
    return written;
}

bool CRegistryClasses::CreateKey(EClassesRoot root, const std::wstring& key) {
    HKEY opened = OpenOrCreate(root, key, KEY_SET_VALUE);
    if (opened == nullptr) {
        return false;
    }
    ::RegCloseKey(opened);
    return true;
}

// Opens without creating, so a missing key is simply nothing to delete. An empty name deletes the
// default value, and failures are ignored.
void CRegistryClasses::DeleteValue(EClassesRoot root, const std::wstring& key,
                                   const std::wstring& name) {
    SKeyPath where = Resolve(root, key);
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(where.root, where.path.c_str(), 0, KEY_SET_VALUE, &opened) !=
        ERROR_SUCCESS) {
        return;
    }
    ::RegDeleteValueW(opened, name.empty() ? nullptr : name.c_str());
    ::RegCloseKey(opened);
}

void CRegistryClasses::DeleteKeyTree(EClassesRoot root, const std::wstring& key) {
    SKeyPath where = Resolve(root, key);
    ::DeleteKeyTree(where.root, where.path);
}

// SHCNE_ASSOCCHANGED with SHCNF_IDLIST and both items null is the form the shell takes for a
// change in file associations.
void CRegistryClasses::NotifyAssociationsChanged() {
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}
