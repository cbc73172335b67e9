// The main window: a rebar with the toolbar, the archive list view, a status bar with two
// panes, the menu and keyboard shortcuts 128, and the remembered position.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "app/logic/window_placement.h"
#include "app/win32/child_view.h"

class CMainFrame {
  public:
    CMainFrame() = default;
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Creates the window hidden, where the stored rectangle fits on the screen. The view
    // handles rawCommandLine 100 ms later and shows the window.
    bool Create(const std::wstring& rawCommandLine);
    // The application's main window ends the message loop when it goes.
    void SetQuitOnDestroy(bool quit) { m_quitOnDestroy = quit; }
    // The frame's keyboard shortcuts, before any other handling of msg; true when it was one.
    bool TranslateAccelerators(MSG* msg);

    HWND GetHwnd() const { return m_hwnd; }
    bool IsCreated() const { return m_created; }
    CChildView& GetView() { return m_view; }
    HWND GetToolbar() const { return m_toolbar; }
    HWND GetStatusBar() const { return m_statusBar; }
    HWND GetRebar() const { return m_rebar; }

  private:
    template <class T>
    friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnCreate();
    bool CreateToolbar();
    bool CreateStatusBar();
    void UpdateToolbarBand();
    void Layout();
    void RememberPlacement();
    void OnCommand(UINT id);
    void OnInitMenuPopup(HMENU menu);
    LRESULT OnNotify(const NMHDR* header);

    bool m_created = false;
    HWND m_statusBar = nullptr;
    HWND m_toolbar = nullptr;
    CChildView m_view;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    HACCEL m_accelerators = nullptr;
    HWND m_rebar = nullptr;

    HWND m_hwnd = nullptr;
    HIMAGELIST m_images = nullptr;
    bool m_quitOnDestroy = false;
};

// Where the main window opens: the stored rectangle of the settings fitted into the work area of
// the monitor nearest to it (the primary work area when no monitor answers).
SWindowRect PlaceMainWindow(SWindowRect stored);

// The toolbar image size for a screen of dpi dots per inch: 24, 32 or 48 pixels, the drawn size
// nearest to 24 scaled by the DPI.
int ToolbarImageSize(int dpi);
