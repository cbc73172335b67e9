/*
 * Sends each shell "open" request to the observer when one is set, otherwise to ShellExecuteW; the
 * observer lives in one function-local static that each setting replaces.
 */
#include "app/win32/shell_open.h"

#include <shellapi.h>

#include <utility>

namespace {

ShellOpenObserver& Observer() {
    static ShellOpenObserver observer;
    return observer;
}

}  // namespace

INT_PTR ShellOpen(HWND owner, const std::wstring& target) {
    if (Observer()) {
        return Observer()(owner, target);
    }
    return reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

void SetShellOpenObserver(ShellOpenObserver observer) {
    Observer() = std::move(observer);
}
