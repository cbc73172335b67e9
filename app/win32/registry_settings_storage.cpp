/*
 * Reads and writes 32-bit settings under one per-user key held open between Open and Close. Before
 * a successful Open, or after Close, writes do nothing and reads return false. The destructor
 * closes the key, so the handle never outlives the object.
 */
#include "app/win32/registry_settings_storage.h"

namespace {

const wchar_t kSettingsKey[] = L"SOFTWARE\\Marlox";
constexpr REGSAM kSettingsAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

bool IsTextType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

CRegistrySettingsStorage::~CRegistrySettingsStorage() {
    Close();
}

bool CRegistrySettingsStorage::Open() {
    // Closing first lets Open be called again without leaving the earlier handle open.
    Close();
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, kSettingsAccess, &m_key) ==
        ERROR_SUCCESS) {
        return true;
    }
    // Reset after each failed attempt, so a failure never leaves a stale handle that Close would
    // later close.
    m_key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          kSettingsAccess, nullptr, &m_key, nullptr) == ERROR_SUCCESS) {
        return true;
    }
    m_key = nullptr;
    return false;
}

bool CRegistrySettingsStorage::ReadValue(const wchar_t* name, int32_t* value) {
    if (m_key == nullptr) {
        return false;
    }
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof(data);
    // A value larger than 4 bytes fails the query with ERROR_MORE_DATA and is not taken.
    if (::RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
        ERROR_SUCCESS) {
        return false;
    }
    // Fewer than 4 bytes would leave part of the number unset, and a one-character string fills
    // exactly 4 bytes with a character code that is no setting: neither is taken.
    if (size != sizeof(data) || IsTextType(type)) {
        return false;
    }
    *value = static_cast<int32_t>(data);
    return true;
}

void CRegistrySettingsStorage::WriteValue(const wchar_t* name, int32_t value) {
    if (m_key == nullptr) {
        return;
    }
    // A negative value is stored by its bit pattern, -1 as 0xFFFFFFFF, which ReadValue turns back
    // into -1; a failed write is ignored.
    DWORD data = static_cast<DWORD>(value);
    ::RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

void CRegistrySettingsStorage::Close() {
    if (m_key != nullptr) {
        ::RegCloseKey(m_key);
        m_key = nullptr;
    }
}
