/*
 * Routes each box through a function-local observer. It is empty by default, so MessageBoxW runs;
 * once it is set, its return value stands in for the pressed button.
 */
#include "app/win32/message_box.h"

#include <utility>

namespace {

MessageBoxObserver& Observer() {
    static MessageBoxObserver observer;
    return observer;
}

}  // namespace

int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) {
    if (Observer()) {
        return Observer()(owner, text, title, type);
    }
    return ::MessageBoxW(owner, text.c_str(), title.c_str(), type);
}

void SetMessageBoxObserver(MessageBoxObserver observer) {
    Observer() = std::move(observer);
}
