// The build number and date the window title and the about box show.
#pragma once

#include <string>

// The value of "BuildNo" in section "Version" of moduleFolder + "VersionNo.ini"; empty when the
// file or the key is missing.
std::wstring GetBuildNumber(const std::wstring& moduleFolder);

// "YYYY/MM/DD" from a compiler date stamp such as "Nov 27 2009"; empty when it does not parse.
std::wstring FormatBuildDate(const char* dateStamp);

// The date this program was built, "YYYY/MM/DD".
std::wstring GetBuildDate();
