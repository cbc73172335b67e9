#include "app/win32/color_log_ctrl.h"

#include <commctrl.h>
#include <richedit.h>

namespace {

// The control's own limit (32,767 characters unless told otherwise) would silently cut a long
// error list; the line limit is what bounds the text.
constexpr LPARAM kTextLimit = 16 * 1024 * 1024;

bool RichEditClassRegistered() {
    WNDCLASSEXW info = {};
    info.cbSize = sizeof(info);
    return ::GetClassInfoExW(nullptr, L"RichEdit20W", &info) != FALSE;
}

// Character positions in a rich-edit control count a line break as one character, which is what
// the selection messages take; the window text length would count it twice.
LONG TextLength(HWND control) {
    GETTEXTLENGTHEX query = {};
    query.flags = GTL_NUMCHARS | GTL_PRECISE;
    query.codepage = 1200;  // UTF-16
    return static_cast<LONG>(
        ::SendMessageW(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0));
}

// The dialog manager selects the whole text of a control that says it takes a selection each
// time it gives it the focus; the log would then show every line in the selection colour and hide
// the red reasons. The log says it does not.
LRESULT CALLBACK NoSelectAllOnFocus(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR) {
    LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        result &= ~static_cast<LRESULT>(DLGC_HASSETSEL);
    }
    return result;
}

}  // namespace

bool LoadRichEditLibrary() {
    // RichEd32.dll is the older name; where it is only a wrapper that does not register the
    // version 2 class itself, RichEd20.dll provides it.
    if (::LoadLibraryW(L"RichEd32.dll") != nullptr && RichEditClassRegistered()) {
        return true;
    }
    return ::LoadLibraryW(L"RichEd20.dll") != nullptr && RichEditClassRegistered();
}

ColorLogCtrl::~ColorLogCtrl() {
    // The control uses the font until it is gone.
    if (m_hwnd != nullptr && ::IsWindow(m_hwnd)) {
        ::DestroyWindow(m_hwnd);
    }
    if (m_font != nullptr) {
        ::DeleteObject(m_font);
    }
}

bool ColorLogCtrl::Create(HWND parent, const RECT& rect, int id) {
    m_hwnd = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"RichEdit20W", L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                   ES_READONLY | ES_NOHIDESEL | ES_AUTOVSCROLL,
                               rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               ::GetModuleHandleW(nullptr), nullptr);
    if (m_hwnd == nullptr) {
        return false;
    }
    ::SetWindowSubclass(m_hwnd, &NoSelectAllOnFocus, 1, 0);
    LOGFONTW logFont = {};
    if (::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont) != 0) {
        m_font = ::CreateFontIndirectW(&logFont);
    }
    if (m_font != nullptr) {
        ::SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    }
    ::SendMessageW(m_hwnd, EM_EXLIMITTEXT, 0, kTextLimit);
    return true;
}

void ColorLogCtrl::AppendTagged(const std::wstring& text) {
    if (m_hwnd == nullptr) {
        return;
    }
    DeleteFirstLineWhenFull();
    for (const SColorTagRun& run : ParseColorTags(text, &m_state)) {
        AppendRun(run);
    }
}

void ColorLogCtrl::DeleteFirstLineWhenFull() {
    LRESULT lines = ::SendMessageW(m_hwnd, EM_GETLINECOUNT, 0, 0);
    if (lines < m_maxLines) {
        return;
    }
    LRESULT secondLine = ::SendMessageW(m_hwnd, EM_LINEINDEX, 1, 0);
    if (secondLine <= 0) {
        return;
    }
    if (!m_noRedrawSwitch) {
        ::SendMessageW(m_hwnd, WM_SETREDRAW, FALSE, 0);
    }
    CHARRANGE range = {0, static_cast<LONG>(secondLine)};
    ::SendMessageW(m_hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    ::SendMessageW(m_hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    if (!m_noRedrawSwitch) {
        ::SendMessageW(m_hwnd, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
    }
}

void ColorLogCtrl::AppendRun(const SColorTagRun& run) {
    LONG end = TextLength(m_hwnd);
    CHARRANGE range = {end, end};
    ::SendMessageW(m_hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));

    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_BOLD | CFM_COLOR;
    format.dwEffects = run.format.bold ? CFE_BOLD : 0;
    if (run.format.colorSet) {
        format.crTextColor = static_cast<COLORREF>(run.format.color);
    } else {
        format.dwEffects |= CFE_AUTOCOLOR;
    }
    ::SendMessageW(m_hwnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    ::SendMessageW(m_hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(run.text.c_str()));
}
