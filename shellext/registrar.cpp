/*
 * Registers and unregisters the COM server from a registry script stored as a UTF-8 resource in
 * the DLL, with MODULE replaced by the DLL's path. LoadScript reads and parses the resource.
 * ApplyRegistryScript walks the root keys and hands each child tree to RegisterKey or
 * UnregisterKey. RegisterServer then registers the type library found in the DLL file.
 * UnregisterServer removes the keys first and then the type library, by its fixed identifier and
 * version 1.0, for the bitness the DLL was built for.
 */
#include "shellext/registrar.h"

#include <oleauto.h>

#include <string>

#include "shellext/module.h"

namespace {

const GUID kTypeLibId = {
    0xAE2FF461, 0x7445, 0x4EF7, {0x89, 0x31, 0x15, 0x2F, 0xB6, 0xD2, 0x7A, 0x1B}};

// Accepts the short and long names of three roots only. Any other name makes ApplyRegistryScript
// return E_UNEXPECTED before anything under that root is touched.
HKEY RootKey(const std::wstring& name) {
    if (name == L"HKCR" || name == L"HKEY_CLASSES_ROOT") {
        return HKEY_CLASSES_ROOT;
    }
    if (name == L"HKCU" || name == L"HKEY_CURRENT_USER") {
        return HKEY_CURRENT_USER;
    }
    if (name == L"HKLM" || name == L"HKEY_LOCAL_MACHINE") {
        return HKEY_LOCAL_MACHINE;
    }
    return nullptr;
}

HRESULT FromWin32(LONG error) {
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

// The byte count includes the terminating null, so "ab" is stored as 6 bytes.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// A missing key counts as success, so removing a key that is already gone, or force-removing one
// that was never made, does not fail.
LONG DeleteTree(HKEY parent, const std::wstring& name) {
    LONG error = ::RegDeleteTreeW(parent, name.c_str());
    if (error == ERROR_SUCCESS) {
        // Where the tree call only empties the key, the key itself goes here.
        error = ::RegDeleteKeyW(parent, name.c_str());
    }
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

// Works through each key in order: an optional ForceRemove wipe, then create or open, then the
// default value, named values and children, recursively. The first failure skips the rest, but the
// handle is still closed. NoRemove acts like no flag here.
HRESULT RegisterKey(HKEY parent, const RegistryScriptKey& key) {
    if (key.flag == KeyFlag::ForceRemove) {
        HRESULT hr = FromWin32(DeleteTree(parent, key.name));
        if (FAILED(hr)) {
            return hr;
        }
    }
    HKEY handle = nullptr;
    LONG error = ::RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &handle, nullptr);
    if (error != ERROR_SUCCESS) {
        return FromWin32(error);
    }
    HRESULT hr = S_OK;
    if (key.hasDefault) {
        hr = FromWin32(SetString(handle, nullptr, key.defaultValue));
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i) {
        hr = FromWin32(SetString(handle, key.values[i].first.c_str(), key.values[i].second));
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < key.children.size(); ++i) {
        hr = RegisterKey(handle, key.children[i]);
    }
    ::RegCloseKey(handle);
    return hr;
}

// Keys that are neither ForceRemove nor missing are opened only to reach ForceRemove keys below
// them. Values are never deleted one by one.
HRESULT UnregisterKey(HKEY parent, const RegistryScriptKey& key) {
    if (key.flag == KeyFlag::ForceRemove) {
        return FromWin32(DeleteTree(parent, key.name));
    }
    HKEY handle = nullptr;
    LONG error = ::RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_READ | KEY_WRITE, &handle);
    if (error == ERROR_FILE_NOT_FOUND) {
        return S_OK;  // nothing of ours can be below a key that is not there
    }
    if (error != ERROR_SUCCESS) {
        return FromWin32(error);
    }
    HRESULT hr = S_OK;
    for (size_t i = 0; SUCCEEDED(hr) && i < key.children.size(); ++i) {
        hr = UnregisterKey(handle, key.children[i]);
    }
    ::RegCloseKey(handle);
    return hr;
}

// The script resource is UTF-8 text.
bool LoadScript(RegistryScript& script, HRESULT& failure) {
    HINSTANCE instance = GetServerInstance();
    // Resource 101 of type "REGISTRY" is looked for in the server's own module. A failure at any
    // step gives ERROR_RESOURCE_DATA_NOT_FOUND.
    HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(101), L"REGISTRY");
    HGLOBAL loaded = resource != nullptr ? ::LoadResource(instance, resource) : nullptr;
    const char* bytes =
        loaded != nullptr ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    if (bytes == nullptr) {
        failure = HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    // The size comes from SizeofResource rather than a terminating null. The first call measures
    // the UTF-16 length, and the second converts into a string of exactly that length.
    int size = static_cast<int>(::SizeofResource(instance, resource));
    int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes, size, nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes, size, text.data(), length);
    std::wstring error;
    // %MODULE% in quoted values becomes the DLL path. A parse error's message is dropped and
    // reported only as E_UNEXPECTED.
    if (!ParseRegistryScript(text, {{L"MODULE", GetServerPath()}}, script, error)) {
        failure = E_UNEXPECTED;
        return false;
    }
    return true;
}

}  // namespace

HRESULT ApplyRegistryScript(const RegistryScript& script, bool registering) {
    // Roots are applied in script order. The first failure returns at once, and keys already
    // changed stay changed.
    for (const RegistryScriptKey& root : script.roots) {
        HKEY rootKey = RootKey(root.name);
        if (rootKey == nullptr) {
            return E_UNEXPECTED;
        }
        for (const RegistryScriptKey& key : root.children) {
            HRESULT hr = registering ? RegisterKey(rootKey, key) : UnregisterKey(rootKey, key);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return S_OK;
}

HRESULT RegisterServer() {
    RegistryScript script;
    HRESULT hr = S_OK;
    if (!LoadScript(script, hr)) {
        return hr;
    }
    hr = ApplyRegistryScript(script, true);
    if (FAILED(hr)) {
        return hr;
    }
    // The type library is loaded from the DLL's path without being registered, then registered
    // with that same path as its location and no help folder.
    std::wstring path = GetServerPath();
    ITypeLib* typeLib = nullptr;
    hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, &typeLib);
    if (FAILED(hr)) {
        return hr;
    }
    hr = ::RegisterTypeLib(typeLib, path.data(), nullptr);
    typeLib->Release();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT UnregisterServer() {
    RegistryScript script;
    HRESULT hr = S_OK;
    if (!LoadScript(script, hr)) {
        return hr;
    }
    hr = ApplyRegistryScript(script, false);
    if (FAILED(hr)) {
        return hr;
    }
#ifdef _WIN64
    const SYSKIND kind = SYS_WIN64;
#else
    const SYSKIND kind = SYS_WIN32;
#endif
    // Removes version 1.0 with the neutral locale, for 64-bit or 32-bit as compiled.
    hr = ::UnRegisterTypeLib(kTypeLibId, 1, 0, LOCALE_NEUTRAL, kind);
    // A type library that is already gone is what removal wants.
    if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED) {
        return S_OK;
    }
    return FAILED(hr) ? hr : S_OK;
}
