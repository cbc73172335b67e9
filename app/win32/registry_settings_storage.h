// The settings' home on Windows: REG_DWORD values under HKEY_CURRENT_USER\SOFTWARE\Marlox, the
// key the shell extension reads its bShell_ values from.
#pragma once

#include <windows.h>

#include "app/logic/app_settings.h"

class CRegistrySettingsStorage : public ISettingsStorage {
  public:
    CRegistrySettingsStorage() = default;
    ~CRegistrySettingsStorage() override;
    CRegistrySettingsStorage(const CRegistrySettingsStorage&) = delete;
    CRegistrySettingsStorage& operator=(const CRegistrySettingsStorage&) = delete;

    // Opens the key with read, set-value and create-subkey access, creating it when it is not
    // there; false when neither works.
    bool Open() override;
    bool ReadValue(const wchar_t* name, int32_t* value) override;
    void WriteValue(const wchar_t* name, int32_t value) override;
    void Close() override;

  private:
    HKEY m_key = nullptr;
};
