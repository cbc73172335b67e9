// Marlox.exe: the application object's start, message loop and exit.
#include <windows.h>

#include "app/win32/marlox_app.h"
#include "app/win32/program_tasks.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The file associations and the settings dialog behind the stand-alone switches and F5.
    GetMaintenanceTasks() = MakeProgramTasks();
    CMarloxApp app(GetRawCommandLine(::GetCommandLineW()));
    int code = 0;
    if (app.InitInstance()) {
        code = app.Run();
    }
    app.ExitInstance();
    return code;
}
