/*
 * Puts together the program's title texts from the language-file name, the string-table title, the
 * build number read beside the program, the build date and the platform.
 */
#include "app/win32/program_texts.h"

#include <windows.h>

#include "app/logic/build_info.h"
#include "app/logic/language_pack.h"
#include "app/win32/module_folder.h"
#include "resources/resource.h"

std::wstring GetAppName() {
    return GetLanguagePack().GetText(L"TEXT_APP_NAME");
}

std::wstring GetProgramTitle() {
    // LoadStringW with a zero length hands out the read-only resource text itself.
    const wchar_t* text = nullptr;
    int length = ::LoadStringW(::GetModuleHandleW(nullptr), IDS_APP_TITLE,
                               reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
}

const wchar_t* GetPlatformName() {
#ifdef _WIN64
    return L"x64";
#else
    return L"x86";
#endif
}

// Example: name "N", build "7", date "D" on a 64-bit build gives "N #7(D, x64)".
std::wstring FormatVersionLine() {
    return GetAppName() + L" #" + GetBuildNumber(GetModuleFolder()) + L"(" + GetBuildDate() +
           L", " + GetPlatformName() + L")";
}

// With a path the title has a blank before "(": "a.zip - N #7 (D, x64)".
std::wstring FormatWindowTitle(const std::wstring& path) {
    if (path.empty()) {
        return FormatVersionLine();
    }
    return path + L" - " + GetAppName() + L" #" + GetBuildNumber(GetModuleFolder()) + L" (" +
           GetBuildDate() + L", " + GetPlatformName() + L")";
}
