#include "app/win32/module_file.h"

#include <vector>

std::wstring ModuleFileName(HMODULE module) {
    // Long-path installs: grow the buffer until the whole path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length =
            ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::wstring();
        }
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        if (buffer.size() >= 32768) {
            return std::wstring();  // longer than any path the system allows
        }
        buffer.resize(buffer.size() * 2);
    }
}
