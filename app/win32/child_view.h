// The main window's client area: the list of the open archive's entries, the owner of that
// archive, and the handler of the user's commands on it (open, close, select all, extract, open
// one entry, code page). It also writes the window title and the status bar texts, and it walks
// the command line once the window exists.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/logic/command_line.h"
#include "archive/core/archive.h"

// Sent by the view to its frame when the toolbar's buttons changed size (the code page text).
constexpr UINT WM_MARLOX_TOOLBAR_RESIZED = WM_APP + 1;

class CChildView : public ICommandLineHost {
  public:
    CChildView() = default;
    ~CChildView() override;
    CChildView(const CChildView&) = delete;
    CChildView& operator=(const CChildView&) = delete;

    // Creates the view as a child window of frame. It starts timer 1, which handles the raw
    // command line 100 ms later and shows the frame.
    bool Create(HWND frame, UINT id);
    HWND GetHwnd() const { return m_hwnd; }
    HWND GetList() const { return m_list; }
    // The frame's bars, not owned.
    void SetToolbar(HWND toolbar) { m_toolbar = toolbar; }
    void SetStatusBar(HWND statusBar) { m_statusBar = statusBar; }
    // The text after the program name, as the system handed it to the process.
    void SetRawCommandLine(const std::wstring& text) { m_rawCommandLine = text; }

    // Opens path into the list (rows only when listEntries is set); 1 when it opened. Every
    // failure is told to the user in a message box.
    int OpenArchive(const std::wstring& path, int listEntries) override;
    void CloseArchive();
    // The main window's title for the archive at path (empty: none open).
    void UpdateTitle(const std::wstring& path);
    // Extracts the selected rows (all entries when none is selected) into the folder chosen by
    // automaticTarget / explicitTarget / target, or asked from the user; 1 when the job ran to
    // its end without any error.
    int ExtractArchive(int detached, int automaticTarget, int explicitTarget,
                       const std::wstring& target) override;
    // The folder the automatic target rule chooses for the open archive from base.
    std::wstring GetAutoTargetPath(const std::wstring& base);
    // Opens and extracts what a command line names.
    void ParseCommandLine(const wchar_t* text);
    // "코드 페이지 설정: label" on the toolbar's code page button.
    void UpdateCodePageButtonText();

    // The commands of the menu, the toolbar and the accelerators: true when the view handled
    // id (the frame handles the others).
    bool OnCommand(UINT id);
    bool IsCommandEnabled(UINT id) const;
    // The code page popup: one item per row of the code page table (1000 + row), a separator
    // and the "save" item 2000; the caller destroys it.
    HMENU CreateCodePageMenu() const;
    // What choosing item id of that popup does.
    void OnCodePageChoice(UINT id);

    const std::wstring& GetArchivePath() const { return m_archivePath; }
    const std::wstring& GetArchiveName() const { return m_archiveName; }
    CVekArchive& GetArchive() { return m_archive; }

    // ICommandLineHost.
    void ShowMainWindow() override;
    bool ReadParameterFile(const std::wstring& path, std::vector<uint8_t>* content) override;
    void ShowMessage(const std::wstring& text) override;
    void PostCloseRequest() override;
    void Trace(const std::wstring& text) override;

  private:
    template <class T>
    friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnCreate();
    void OnTimer(UINT_PTR id);
    LRESULT OnListNotify(const NMHDR* header);
    // The texts of a row the list shows (the list holds no texts of its own).
    void OnGetRowText(LVITEMW& item) const;
    LRESULT FindRowByName(const NMLVFINDITEMW& find) const;
    void OnDropFiles(HDROP drop);

    void HandleCommandLine();
    void ShowOpenDialog();
    void ShowCodePageMenu();
    void SelectAll();
    void OpenSelectedEntry();
    void UpdateSelectionCount();
    void UpdateCommandStates();
    void SetStatusText(int pane, const std::wstring& text);
    int EntryCount() const;
    const SVekEntry* EntryAt(int index) const;
    HWND MainWindow() const;

    CVekArchive m_archive;
    HWND m_list = nullptr;
    std::wstring m_archivePath;
    std::wstring m_archiveName;
    // Rows the list shows: the entry count, or 0 when the archive was opened without listing.
    int m_listedRows = 0;
    HWND m_toolbar = nullptr;
    HWND m_statusBar = nullptr;
    std::wstring m_password;
    // The main-program side of the drag-out handshake joins here, with the drag-out of entries.

    HWND m_hwnd = nullptr;
    std::wstring m_rawCommandLine;
};
