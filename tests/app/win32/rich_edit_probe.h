// Reads a rich-edit control as a screen reader does: its text, where a piece of text is, and the
// formatting of a range. Works from any thread of the process (the messages carry pointers into
// this process only).
#pragma once

#include <windows.h>

#include <commdlg.h>
#include <richedit.h>

#include <string>

namespace test {

struct SRichFormat {
    bool uniform = false;  // the whole range has one colour and one weight
    bool autoColor = false;
    COLORREF color = 0;
    bool bold = false;
};

inline SRichFormat FormatOfRange(HWND edit, LONG from, LONG to) {
    CHARRANGE range = {from, to};
    ::SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_COLOR | CFM_BOLD;
    ::SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SRichFormat result;
    result.uniform = (format.dwMask & (CFM_COLOR | CFM_BOLD)) == (CFM_COLOR | CFM_BOLD);
    result.autoColor = (format.dwEffects & CFE_AUTOCOLOR) != 0;
    result.color = format.crTextColor;
    result.bold = (format.dwEffects & CFE_BOLD) != 0;
    return result;
}

// The range of the next occurrence of text at or after from; cpMin is -1 when there is none.
inline CHARRANGE FindText(HWND edit, const std::wstring& text, LONG from) {
    FINDTEXTEXW find = {};
    find.chrg.cpMin = from;
    find.chrg.cpMax = -1;
    find.lpstrText = text.c_str();
    LRESULT at = ::SendMessageW(edit, EM_FINDTEXTEXW, FR_DOWN | FR_MATCHCASE,
                                reinterpret_cast<LPARAM>(&find));
    if (at < 0) {
        return CHARRANGE{-1, -1};
    }
    return find.chrgText;
}

// The control's text with every line break written as "\r\n".
inline std::wstring RichText(HWND edit) {
    GETTEXTLENGTHEX length = {GTL_NUMCHARS | GTL_USECRLF | GTL_PRECISE, 1200};
    LRESULT count = ::SendMessageW(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    std::wstring text(static_cast<size_t>(count) + 1, L'\0');
    GETTEXTEX get = {};
    get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    get.flags = GT_USECRLF;
    get.codepage = 1200;
    LRESULT copied = ::SendMessageW(edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                    reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(copied < 0 ? 0 : copied));
    return text;
}

}  // namespace test
