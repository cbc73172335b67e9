// Every message box of the main program goes through here, so that window tests can watch what
// would be shown instead of blocking on a modal box. Without an observer the real box is shown.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

using MessageBoxObserver =
    std::function<int(HWND owner, const std::wstring& text, const std::wstring& title, UINT type)>;

// Shows text in a message box (MessageBoxW) or hands it to the observer; returns the button.
int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& title,
                   UINT type = MB_OK);

// Tests only: every later box goes to observer instead (an empty observer restores the real box).
void SetMessageBoxObserver(MessageBoxObserver observer);
