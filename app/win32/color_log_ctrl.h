// A read-only rich-edit text that shows lines with colour tags (see app/logic/color_tags.h) and
// keeps at most a given number of lines, dropping the oldest. The error list shows its lines in
// one.
#pragma once

#include <windows.h>

#include <string>

#include "app/logic/color_tags.h"

// Loads the rich-edit library that provides the "RichEdit20W" class. The program calls it once
// at start-up, before any window that holds a ColorLogCtrl opens; false when no rich-edit
// library could be loaded.
bool LoadRichEditLibrary();

class ColorLogCtrl {
  public:
    // maxLines: before each append, the first line goes while the text holds that many lines.
    // noRedrawSwitch: leave the redraw state alone around that deletion.
    explicit ColorLogCtrl(int maxLines = 100, bool noRedrawSwitch = false)
        : m_maxLines(maxLines), m_noRedrawSwitch(noRedrawSwitch) {}
    ~ColorLogCtrl();
    ColorLogCtrl(const ColorLogCtrl&) = delete;
    ColorLogCtrl& operator=(const ColorLogCtrl&) = delete;

    // Creates the control as a child of parent over rect (parent's client coordinates); false
    // when the window could not be created.
    bool Create(HWND parent, const RECT& rect, int id);
    // Appends text at the end, formatted by its tags. Formatting carries on from where the last
    // append left it, as it would when typing on at the end of the text.
    void AppendTagged(const std::wstring& text);

    HWND GetHwnd() const { return m_hwnd; }

  private:
    void DeleteFirstLineWhenFull();
    void AppendRun(const SColorTagRun& run);

    HWND m_hwnd = nullptr;
    HFONT m_font = nullptr;
    SColorTagState m_state;
    int m_maxLines;
    bool m_noRedrawSwitch;
};
