// The small base of every dialog of the main program: a dialog template from the program's
// resources, a dialog procedure that hands messages to virtual handlers, modal (DoModal) or as a
// child page (Create). No exception leaves the dialog procedure.
#pragma once

#include <windows.h>

class CDialog {
  public:
    explicit CDialog(UINT templateId) : m_templateId(templateId) {}
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog modally with the given owner; the result EndDialog was given, or -1 when
    // the dialog could not be created.
    INT_PTR DoModal(HWND owner);
    // Creates the dialog modelessly as a child or owned window (settings pages); null on failure.
    HWND Create(HWND parent);

    HWND GetHwnd() const { return m_hwnd; }
    HWND GetItem(int id) const { return ::GetDlgItem(m_hwnd, id); }

  protected:
    // WM_INITDIALOG: return TRUE to let the system set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // WM_COMMAND: return true when handled. Unhandled IDOK and IDCANCEL end the dialog with
    // their own identifier.
    virtual bool OnCommand(WORD id, WORD notifyCode, HWND control);
    // Every other message: set *handled and return the dialog procedure's result to handle it.
    virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    // After WM_NCDESTROY: the window is gone.
    virtual void OnDestroyed() {}

    void EndDialog(INT_PTR result);
    // Sets the text of a control.
    void SetItemText(int id, const wchar_t* text);

    HWND m_hwnd = nullptr;

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    bool m_modal = false;
};
