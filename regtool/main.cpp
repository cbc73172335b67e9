// Tethra32.exe / Tethra64.exe: registers or unregisters a COM server DLL, or restarts Explorer.
#include <windows.h>

#include "regtool/tethra.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return RunTethra(::GetCommandLineW());
}
