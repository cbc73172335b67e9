// The shell extension's side of the drag-out handshake: Explorer initialised us for a drop of
// virtual files (entries dragged out of the main program), and the folder they went to is
// written into the block the main program armed, for it to fetch once its drag has ended.
#pragma once

#include <windows.h>

#include <string>

// mutex: the object's handle of the handshake's mutex (null: nothing is reported). folder: the
// drop's target folder, empty when it has no file-system path.
void ReportDropFolder(HANDLE mutex, const std::wstring& folder);
