/*
 * Supplies the build number from an INI file in the program's folder and turns the compiler's
 * __DATE__ stamp into "YYYY/MM/DD".
 */
#include "app/logic/build_info.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "app/logic/ini_document.h"

std::wstring GetBuildNumber(const std::wstring& moduleFolder) {
    IniDocument document;
    // moduleFolder is joined without a separator, so it must already end with one.
    if (!document.Load((moduleFolder + L"VersionNo.ini").c_str())) {
        return std::wstring();
    }
    return document.GetValue(L"Version", L"BuildNo");
}

std::wstring FormatBuildDate(const char* dateStamp) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (dateStamp == nullptr) {
        return std::wstring();
    }
    char monthName[16] = {};
    int day = 0;
    int year = 0;
    // The stamp pads a day below 10 with a blank ("Nov  7 2009"); %d skips it.
    if (std::sscanf(dateStamp, "%15s %d %d", monthName, &day, &year) != 3) {
        return std::wstring();
    }
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        // Only the first three characters are compared, so a longer word that begins with a
        // month's abbreviation also matches.
        if (std::strncmp(monthName, kMonths[i], 3) == 0) {
            month = i + 1;
            break;
        }
    }
    // Example: "Nov  7 2009" gives month 11, day 7 and year 2009, then "2009/11/07"; these bounds
    // keep the text within the 16-character buffer.
    if (month == 0 || day < 1 || day > 31 || year < 0 || year > 9999) {
        return std::wstring();
    }
    wchar_t text[16];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%04d/%02d/%02d", year, month, day);
    return text;
}

std::wstring GetBuildDate() {
    return FormatBuildDate(__DATE__);
}
