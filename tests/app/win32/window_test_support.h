// What the window tests share: the process set up as the program sets itself up (common controls,
// the language file beside the test program, the user's locale, OLE), bounded message pumping,
// and reading back what a user (or a screen reader) sees.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/main_frame.h"
#include "app/win32/window_driver.h"
#include "support/scratch.h"

namespace wintest {

// Handles window messages for about ms milliseconds.
void PumpFor(int ms);
// Handles window messages until done() holds or timeoutMs pass; whether it held.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// A window's text, asked of the window itself (the driver's, shared by every window test).
using test::WindowText;
int ListRowCount(HWND list);
std::wstring ListText(HWND list, int row, int column);
// Every row as "name|size|date".
std::vector<std::wstring> ListRows(HWND list);
std::wstring StatusText(HWND statusBar, int pane);
std::wstring MenuItemText(HMENU menu, int position);
// The text of the toolbar button with the given command (TB_GETBUTTONINFOW).
std::wstring ToolbarButtonText(HWND toolbar, int command);

// A message box that would have been shown.
struct SShownBox {
    HWND owner;
    std::wstring text;
    std::wstring title;
};

// Records every message box while it lives; each is answered with IDOK.
class MessageBoxRecorder {
  public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    const std::vector<SShownBox>& Boxes() const { return m_boxes; }
    std::vector<std::wstring> Texts() const;

  private:
    std::vector<SShownBox> m_boxes;
};

// Records every document the program hands to the shell while it lives; each request gets
// answer (above 32 means started).
class ShellOpenRecorder {
  public:
    explicit ShellOpenRecorder(INT_PTR answer = 33);
    ~ShellOpenRecorder();
    const std::vector<std::wstring>& Targets() const { return m_targets; }

  private:
    std::vector<std::wstring> m_targets;
};

// A visible top-level dialog of this process with exactly this title (the driver's).
using test::WaitForDialog;
// The same for the first visible dialog owned by owner, whatever its title.
HWND WaitForOwnedDialog(HWND owner, int timeoutMs = 10000);

// Runs work on a thread of its own (to answer a modal dialog the test thread is inside) and
// joins it when it goes.
class Helper {
  public:
    explicit Helper(std::function<void()> work) : m_thread(std::move(work)) {}
    ~Helper() { m_thread.join(); }

  private:
    std::thread m_thread;
};

// Tests that drive a main window: each starts from the default settings with a new frame,
// created hidden as at start-up with an empty command line, and ends with it destroyed. A
// watchdog closes dialogs left waiting and fails the test.
class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Replaces the frame by a new one whose view handles rawCommandLine.
    void CreateFrame(const std::wstring& rawCommandLine);
    // A scratch folder that goes after the frame: the view keeps its archive open until then.
    test::ScratchFolder& Scratch();

    std::unique_ptr<CMainFrame> m_frame;
    CChildView* m_view = nullptr;
    HWND m_list = nullptr;

  private:
    std::unique_ptr<class DialogWatchdog> m_watchdog;
    std::unique_ptr<test::ScratchFolder> m_scratch;
};

// Keeps a test from waiting for ever on a modal dialog nobody answers: after timeoutMs it
// cancels every visible dialog of the process (and keeps doing so) and notes their titles; the
// test then fails.
class DialogWatchdog {
  public:
    explicit DialogWatchdog(int timeoutMs = 60000);
    ~DialogWatchdog();
    // The titles of the dialogs it had to close; empty when none.
    std::vector<std::wstring> Stop();

  private:
    HANDLE m_stop;
    std::vector<std::wstring> m_closed;
    std::thread m_thread;
};

// The window title without an archive: "Marlox #1(YYYY/MM/DD, x64)".
std::wstring EmptyTitle();

}  // namespace wintest
