// The target folder dialog (dialog 131, "압축 풀기"): a folder tree of the shell namespace and a
// path field; the extract button takes whatever path the field holds.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "app/win32/dialog.h"

class CDlgSelectTargetDirectory : public CDialog {
  public:
    CDlgSelectTargetDirectory();
    ~CDlgSelectTargetDirectory() override;
    // The path shown first (default "c:\").
    void SetInitialPath(const std::wstring& path) { m_path = path; }
    // IDOK with the chosen path in GetPath(), IDCANCEL when the user cancelled.
    INT_PTR Ask(HWND owner) { return DoModal(owner); }
    const std::wstring& GetPath() const { return m_path; }

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD notifyCode, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

  private:
    // One tree item per shell item; the item's data is its absolute item identifier list,
    // owned by m_itemIds.
    HTREEITEM InsertItem(HTREEITEM parent, PIDLIST_ABSOLUTE id, bool hasChildren);
    // Lists the folders below item once, when it is first expanded.
    void FillChildren(HTREEITEM item);
    PCIDLIST_ABSOLUTE ItemId(HTREEITEM item) const;
    // Selects the tree item of an existing folder, opening the tree down to it; false when the
    // folder is not in the tree.
    bool SelectFolder(const std::wstring& path);
    void OnSelectionChanged(HTREEITEM item);
    void SetPathText(const std::wstring& text);

    std::wstring m_path = L"c:\\";
    HWND m_tree = nullptr;
    IShellFolder* m_desktop = nullptr;
    std::vector<PIDLIST_ABSOLUTE> m_itemIds;
    // Set while the dialog itself writes the path field, so that only the user's typing counts
    // as typing.
    bool m_settingPath = false;
};
