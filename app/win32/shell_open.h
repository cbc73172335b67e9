// Every document or address the main program hands to the shell ("open" verb: an extracted entry,
// the home page) goes through here, so that window tests can see what would be started instead
// of starting a viewer or a browser. Without an observer the shell is asked for real.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The observer answers as ShellExecuteW would: a value above 32 for success.
using ShellOpenObserver = std::function<INT_PTR(HWND owner, const std::wstring& target)>;

// ShellExecuteW(owner, "open", target, no parameters, no folder, SW_SHOWNORMAL), or the
// observer; the result as ShellExecuteW gives it (32 or less is a failure).
INT_PTR ShellOpen(HWND owner, const std::wstring& target);

// Tests only: every later request goes to observer instead (an empty observer restores the shell).
void SetShellOpenObserver(ShellOpenObserver observer);
