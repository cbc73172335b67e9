/*
 * Lets the user pick an extraction folder from a tree of the shell namespace or type one into the
 * path field. OnInitDialog puts the desktop at the root, fills its first level and opens the tree
 * down to the nearest existing folder of the proposed path. Deeper levels are listed by
 * FillChildren only when an item is first expanded or walked through by SelectFolder. Each tree
 * item carries an absolute item identifier list whose memory is kept in m_itemIds and freed in the
 * destructor. Selecting an item writes its file-system path into the field, and the extract button
 * copies the field into m_path before ending the dialog.
 */
#include "app/win32/dlg_select_target.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "app/logic/path_helpers.h"
#include "archive/platform/files.h"
#include "resources/resource.h"

namespace {

// The file-system path of a shell item; empty for items that have none (the computer, the
// control panel, the recycle bin).
std::wstring FileSystemPath(PCIDLIST_ABSOLUTE id) {
    wchar_t path[MAX_PATH] = {};
    // Virtual items make SHGetPathFromIDListW fail, giving the empty path that OnSelectionChanged
    // uses to disable the extract button.
    if (id == nullptr || !::SHGetPathFromIDListW(id, path)) {
        return std::wstring();
    }
    return path;
}

bool IsExistingFolder(const std::wstring& path) {
    return !path.empty() && vek::platform::IsFolder(path.c_str());
}

std::wstring WindowText(HWND window) {
    int length = ::GetWindowTextLengthW(window);
    // One extra character for the terminator GetWindowTextW writes; the string is then cut to the
    // count actually copied, so a text that got shorter in between leaves no trailing zeros.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(window, &text[0], length + 1);
    text.resize(static_cast<size_t>(copied < 0 ? 0 : copied));
    return text;
}

// Hidden folders are listed too: the path the dialog opens on (beside the archive, often below
// a profile's hidden folders) must be reachable in the tree.
constexpr SHCONTF kFolderFlags = SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN;

}  // namespace

CDlgSelectTargetDirectory::CDlgSelectTargetDirectory() : CDialog(IDD_SELECT_TARGET) {}

CDlgSelectTargetDirectory::~CDlgSelectTargetDirectory() {
    // Frees every identifier list passed to InsertItem, the desktop's from OnInitDialog included;
    // the tree items only point into these.
    for (PIDLIST_ABSOLUTE id : m_itemIds) {
        ::ILFree(id);
    }
    if (m_desktop != nullptr) {
        m_desktop->Release();
    }
}

BOOL CDlgSelectTargetDirectory::OnInitDialog() {
    m_tree = GetItem(IDC_TARGET_TREE);
    // Without the desktop folder FillChildren and SelectFolder do nothing, and only the path field
    // is left to choose with.
    if (FAILED(::SHGetDesktopFolder(&m_desktop))) {
        m_desktop = nullptr;
    }
    SHFILEINFOW info = {};
    // The system image list, whose indexes are what SHGetFileInfoW returns as iIcon in InsertItem.
    auto imageList = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (imageList != nullptr) {
        TreeView_SetImageList(m_tree, imageList, TVSIL_NORMAL);
    }

    PIDLIST_ABSOLUTE desktopId = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(m_hwnd, CSIDL_DESKTOP, &desktopId))) {
        // The desktop's list goes into m_itemIds through InsertItem, so it is freed with the
        // others.
        HTREEITEM root = InsertItem(TVI_ROOT, desktopId, true);
        if (root != nullptr) {
            FillChildren(root);
            TreeView_Expand(m_tree, root, TVE_EXPAND);
        }
    }

    bool selected = false;
    std::wstring folder = m_path;
    // Walks up from the proposal to its nearest existing folder: for "D:\out\new" where only
    // "D:\out" exists, the second pass selects "D:\out" if GetParentFolder gives that. Anything
    // shorter than a drive root such as "C:\" ends the walk.
    while (folder.size() >= 3) {
        if (IsExistingFolder(folder)) {
            selected = SelectFolder(folder);
            break;
        }
        folder = GetParentFolder(folder);
    }
    // The field shows what the caller proposed, even when only one of its parents exists yet:
    // the library creates the missing folders.
    SetPathText(m_path);
    if (selected) {
        return TRUE;
    }
    // Nothing of the proposal is in the tree: the field is where the user goes on. (A tree
    // that gets the focus without a selection selects its first item, which would replace the
    // proposal in the field.)
    HWND edit = GetItem(IDC_TARGET_PATH);
    ::SetFocus(edit);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    // FALSE tells the dialog manager that the focus was set here, so it does not move it to the
    // first control.
    return FALSE;
}

bool CDlgSelectTargetDirectory::OnCommand(WORD id, WORD notifyCode, HWND control) {
    switch (id) {
        case IDC_TARGET_EXTRACT:
            if (notifyCode == BN_CLICKED) {
                // The field decides, not the tree selection, so a typed path wins over the
                // selected item.
                m_path = WindowText(GetItem(IDC_TARGET_PATH));
                EndDialog(IDOK);
            }
            return true;
        case IDOK:
            // Only the extract button chooses; Enter reaches it as the default button.
            return true;
        case IDC_TARGET_PATH:
            // A path the user types is taken as it is, even below a tree item that has no
            // folder of its own (the button was disabled for that item).
            if (notifyCode == EN_CHANGE && !m_settingPath) {
                ::EnableWindow(GetItem(IDC_TARGET_EXTRACT),
                               ::GetWindowTextLengthW(GetItem(IDC_TARGET_PATH)) > 0);
            }
            return true;
        default:
            return CDialog::OnCommand(id, notifyCode, control);
    }
}

INT_PTR CDlgSelectTargetDirectory::OnMessage(UINT message, WPARAM, LPARAM lParam, bool* handled) {
    *handled = false;
    if (message != WM_NOTIFY) {
        return 0;
    }
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom != m_tree) {
        return 0;
    }
    const auto* tree = reinterpret_cast<const NMTREEVIEWW*>(lParam);
    // handled stays false for every message, so the base dialog procedure sees these notifications
    // too; returning 0 for TVN_ITEMEXPANDING lets the expansion go ahead.
    switch (header->code) {
        case TVN_ITEMEXPANDINGW:
            // Collapsing sends the same notification; only an expansion needs children.
            if (tree->action & TVE_EXPAND) {
                FillChildren(tree->itemNew.hItem);
            }
            break;
        case TVN_SELCHANGEDW:
            OnSelectionChanged(tree->itemNew.hItem);
            break;
        default:
            break;
    }
    return 0;
}

HTREEITEM CDlgSelectTargetDirectory::InsertItem(HTREEITEM parent, PIDLIST_ABSOLUTE id,
                                                bool hasChildren) {
    // Ownership of id passes to m_itemIds before the insert, so even an item the tree refuses is
    // freed by the destructor.
    m_itemIds.push_back(id);
    SHFILEINFOW info = {};
    ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(id), 0, &info, sizeof(info),
                     SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    // A second query for the open-folder icon, shown while the item is selected.
    SHFILEINFOW openInfo = {};
    ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(id), 0, &openInfo, sizeof(openInfo),
                     SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);

    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = info.szDisplayName;
    insert.item.lParam = reinterpret_cast<LPARAM>(id);
    // 1 shows an expand button before any child exists; FillChildren removes it when the folder
    // turns out to have none.
    insert.item.cChildren = hasChildren ? 1 : 0;
    insert.item.iImage = info.iIcon;
    // An index of zero is taken as no open icon, and the closed icon is used for the selected
    // state too.
    insert.item.iSelectedImage = openInfo.iIcon != 0 ? openInfo.iIcon : info.iIcon;
    return TreeView_InsertItem(m_tree, &insert);
}

PCIDLIST_ABSOLUTE CDlgSelectTargetDirectory::ItemId(HTREEITEM item) const {
    TVITEMW data = {};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    // A null item, or one the tree cannot read, gives null, which callers treat as no shell item.
    if (item == nullptr || !TreeView_GetItem(m_tree, &data)) {
        return nullptr;
    }
    return reinterpret_cast<PCIDLIST_ABSOLUTE>(data.lParam);
}

void CDlgSelectTargetDirectory::FillChildren(HTREEITEM item) {
    PCIDLIST_ABSOLUTE parentId = ItemId(item);
    // A child already present means this level was filled before, so each item's folder is
    // enumerated once.
    if (parentId == nullptr || m_desktop == nullptr || TreeView_GetChild(m_tree, item) != nullptr) {
        return;
    }
    IShellFolder* folder = nullptr;
    // The desktop's own list is empty and is not bound through BindToObject; the desktop folder
    // itself is used, with a reference of its own so the Release below balances.
    if (ILIsEmpty(parentId)) {
        folder = m_desktop;
        folder->AddRef();
    } else if (FAILED(m_desktop->BindToObject(parentId, nullptr, IID_IShellFolder,
                                              reinterpret_cast<void**>(&folder)))) {
        folder = nullptr;
    }
    std::vector<PITEMID_CHILD> children;
    IEnumIDList* list = nullptr;
    // EnumObjects can return S_FALSE with no enumerator; only S_OK with a list starts the loop.
    if (folder != nullptr && folder->EnumObjects(m_hwnd, kFolderFlags, &list) == S_OK &&
        list != nullptr) {
        PITEMID_CHILD child = nullptr;
        while (list->Next(1, &child, nullptr) == S_OK) {
            // GetAttributesOf reads these bits as the question and writes back which of them hold.
            SFGAOF attributes = SFGAO_FOLDER | SFGAO_STREAM;
            PCUITEMID_CHILD one = child;
            folder->GetAttributesOf(1, &one, &attributes);
            // Archives the shell shows as folders (SFGAO_STREAM) are files: no target.
            if ((attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM)) {
                children.push_back(child);
            } else {
                ::ILFree(child);
            }
        }
        list->Release();
    }
    if (folder != nullptr) {
        // The shell's own order: the one Explorer shows.
        std::stable_sort(children.begin(), children.end(),
                         [folder](PITEMID_CHILD a, PITEMID_CHILD b) {
                             HRESULT order = folder->CompareIDs(0, a, b);
                             return SUCCEEDED(order) && static_cast<short>(HRESULT_CODE(order)) < 0;
                         });
        for (PITEMID_CHILD child : children) {
            // When the shell cannot say, the item keeps an expand button, which FillChildren
            // removes on the first expansion if nothing is below.
            SFGAOF attributes = SFGAO_HASSUBFOLDER;
            PCUITEMID_CHILD one = child;
            if (FAILED(folder->GetAttributesOf(1, &one, &attributes))) {
                attributes = SFGAO_HASSUBFOLDER;
            }
            // ILCombine allocates a new absolute list; the child part is freed at once, whether or
            // not combining worked.
            PIDLIST_ABSOLUTE id = ::ILCombine(parentId, child);
            ::ILFree(child);
            if (id != nullptr) {
                InsertItem(item, id, (attributes & SFGAO_HASSUBFOLDER) != 0);
            }
        }
        folder->Release();
    }
    if (TreeView_GetChild(m_tree, item) == nullptr) {
        // Nothing below: the expand button goes.
        TVITEMW data = {};
        data.mask = TVIF_CHILDREN;
        data.hItem = item;
        data.cChildren = 0;
        TreeView_SetItem(m_tree, &data);
    }
}

bool CDlgSelectTargetDirectory::SelectFolder(const std::wstring& path) {
    if (m_desktop == nullptr) {
        return false;
    }
    std::wstring parsed = path;
    // "C:\a\" names the same folder as "C:\a"; a drive root keeps its separator.
    if (parsed.size() > 3 && parsed.back() == L'\\') {
        parsed.pop_back();
    }
    PIDLIST_ABSOLUTE target = nullptr;
    if (FAILED(::SHParseDisplayName(parsed.c_str(), nullptr, &target, 0, nullptr)) ||
        target == nullptr) {
        return false;
    }
    HTREEITEM item = TreeView_GetRoot(m_tree);
    bool found = false;
    // Descends one level per pass: the item's children are listed and the one that is the target
    // or an ancestor of it at any depth (ILIsParent with FALSE) becomes the next item, so "C:\a\b"
    // is reached through each ancestor the shell places above it, down to b.
    while (item != nullptr) {
        PCIDLIST_ABSOLUTE id = ItemId(item);
        if (id != nullptr && ::ILIsEqual(id, target)) {
            found = true;
            break;
        }
        FillChildren(item);
        HTREEITEM next = nullptr;
        for (HTREEITEM child = TreeView_GetChild(m_tree, item); child != nullptr;
             child = TreeView_GetNextSibling(m_tree, child)) {
            PCIDLIST_ABSOLUTE childId = ItemId(child);
            if (childId != nullptr &&
                (::ILIsEqual(childId, target) || ::ILIsParent(childId, target, FALSE))) {
                next = child;
                break;
            }
        }
        if (next == nullptr) {
            // No child leads to the target, for example a folder the namespace does not show here:
            // the walk stops with found false.
            break;
        }
        TreeView_Expand(m_tree, item, TVE_EXPAND);
        item = next;
    }
    ::ILFree(target);
    if (found) {
        TreeView_SelectItem(m_tree, item);
        TreeView_EnsureVisible(m_tree, item);
    }
    return found;
}

void CDlgSelectTargetDirectory::OnSelectionChanged(HTREEITEM item) {
    // An item without a file-system path gives an empty field and a disabled button.
    std::wstring path = FileSystemPath(ItemId(item));
    SetPathText(path);
    ::EnableWindow(GetItem(IDC_TARGET_EXTRACT), IsExistingFolder(path));
}

void CDlgSelectTargetDirectory::SetPathText(const std::wstring& text) {
    // The flag keeps this write out of OnCommand's EN_CHANGE branch, which would otherwise enable
    // the button for text the dialog wrote itself.
    m_settingPath = true;
    SetItemText(IDC_TARGET_PATH, text.c_str());
    m_settingPath = false;
}
