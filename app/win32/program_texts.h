// The texts that name the program: its name from the language file, its title from the string
// table, and the version line of the window title and the about box.
#pragma once

#include <string>

// The language text TEXT_APP_NAME.
std::wstring GetAppName();
// The string resource 57344, the title of the message boxes that report on an archive.
std::wstring GetProgramTitle();
// "x64" for the 64-bit build.
const wchar_t* GetPlatformName();
// "name #build(date, platform)": the window title without an archive, and the about box.
std::wstring FormatVersionLine();
// The main window's title: "path - name #build (date, platform)", or the version line when no
// archive is open (path empty).
std::wstring FormatWindowTitle(const std::wstring& path);
