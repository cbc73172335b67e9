// The developer trace: when a receiver window (a dialog titled "XRecv") runs, each line is sent
// to it with WM_COPYDATA; otherwise nothing happens. There is no log file.
#pragma once

// printf-style, wide; at most 4096 characters reach the receiver.
void DebugTrace(const wchar_t* format, ...);
