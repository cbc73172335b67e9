// Marlox.exe: the application object's start, message loop and exit.
#include <windows.h>

#include "app/win32/marlox_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CMarloxApp app(GetRawCommandLine(::GetCommandLineW()));
    int code = 0;
    if (app.InitInstance()) {
        code = app.Run();
    }
    app.ExitInstance();
    return code;
}
