// Drives the program's dialogs from a second thread the way a user and a screen reader meet
// them: find the window by its title, read control texts, click buttons. Every wait is bounded.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace test {

// A visible top-level dialog of this process with exactly this title; null after timeoutMs.
HWND WaitForDialog(const std::wstring& title, DWORD timeoutMs = 15000);
// The first visible top-level dialog of this process whose title begins with prefix, or null.
HWND FindDialogByPrefix(const std::wstring& prefix);
// Polls condition every 10 ms until it holds (true) or timeoutMs passes (false).
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// A window's text, read with WM_GETTEXT (answered by the window's own thread); empty when the
// window does not answer within 5 s.
std::wstring WindowText(HWND window);
std::wstring ItemText(HWND dialog, int id);
// Types text into a control as a whole (WM_SETTEXT).
void SetItemText(HWND dialog, int id, const std::wstring& text);
// The control that has the keyboard focus in the dialog's thread, or null.
HWND FocusOf(HWND dialog);
// A key pressed and released on a control (posted, as the keyboard delivers it).
void PressKey(HWND control, UINT key);
// A click on a dialog's button as the button itself reports it (WM_COMMAND, BN_CLICKED).
void Click(HWND dialog, int id);

// Runs the code of a modal dialog on this thread while driver runs on another. When the driver
// has returned and the dialog still has not ended after a while, the driver thread keeps
// pressing escape, cancel and "닫기" on this thread's dialogs so that a failed test ends
// instead of hanging.
INT_PTR RunModalWithDriver(const std::function<INT_PTR()>& modal,
                           const std::function<void()>& driver);

}  // namespace test
