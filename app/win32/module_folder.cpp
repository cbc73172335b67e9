#include "app/win32/module_folder.h"

#include <windows.h>

#include <vector>

namespace {

std::wstring ComputeModulePath() {
    // Long-path installs: grow the buffer until the whole path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::wstring();
        }
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

const std::wstring& GetModulePath() {
    static const std::wstring path = ComputeModulePath();
    return path;
}

const std::wstring& GetModuleFolder() {
    static const std::wstring folder = [] {
        const std::wstring& path = GetModulePath();
        size_t slash = path.find_last_of(L'\\');
        return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }();
    return folder;
}
