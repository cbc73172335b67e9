// The target folder dialog: the shell's folder tree opens on the proposed folder, the path field
// follows the tree, the extract button is only offered for real folders, and a typed path wins.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <string>

#include "app/win32/dlg_select_target.h"
#include "resources/resource.h"
#include "support/scratch.h"
#include "window_driver.h"

namespace {

// Each test pairs OleInitialize with OleUninitialize, so the thread's OLE count returns to where
// it was before the next test starts.
class SelectTargetTest : public ::testing::Test {
  protected:
    // The program runs with OLE initialised; so does the shell namespace here.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr))); }
    void TearDown() override { ::OleUninitialize(); }
};

// Reads an item's label through TVM_GETITEMW into a zeroed MAX_PATH buffer; a longer label comes
// back cut to MAX_PATH - 1 characters, and a failed message gives an empty string.
std::wstring TreeItemText(HWND tree, HTREEITEM item) {
    wchar_t text[MAX_PATH] = {};
    TVITEMW data = {};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = MAX_PATH;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return text;
}

// Returns nullptr when the tree has no item in that relation; for TVGN_CARET and TVGN_ROOT the
// item argument is ignored, so nullptr is passed.
HTREEITEM TreeNext(HWND tree, HTREEITEM item, UINT relation) {
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// TVGN_CARET selects the item as a click would, so the tree sends the dialog the same
// selection-change notifications.
void TreeSelect(HWND tree, HTREEITEM item) {
    ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

// Ordinal, case-insensitive comparison of the whole strings: "C:\\X" equals "c:\\x", but "C:\\x\\"
// and "C:\\x" differ, because nothing is normalised.
bool SamePath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST_F(SelectTargetTest, TheTreeOpensOnTheProposedFolderAndTheFieldFollowsIt) {
    test::ScratchFolder scratch;
    test::fs::create_directories(scratch.Native(L"a"));
    // Only "a" exists; the two deeper levels do not, so the tree can go no further than "a", while
    // the field should still show the full proposal.
    const std::wstring proposed = scratch.Wide(L"a\\없는 폴더\\더 깊이");
    const std::wstring typed = scratch.Wide(L"새 폴더");

    CDlgSelectTargetDirectory dialog;
    dialog.SetInitialPath(proposed);
    std::wstring fieldAtStart, caretText, fieldOnParent, fieldOnVirtual;
    // enabledOnVirtual starts true, so the check that the button was disabled passes only if a
    // virtual item was actually reached.
    bool enabledAtStart = false, enabledOnParent = false, enabledOnVirtual = true;
    bool enabledWhenTyped = false;
    // The first lambda runs the modal Ask, and its return value becomes result; the second lambda
    // drives the open dialog and must end it.
    INT_PTR result = test::RunModalWithDriver(
        [&] { return dialog.Ask(nullptr); },
        [&] {
            HWND box = test::WaitForDialog(L"압축 풀기");
            if (box == nullptr) {
                return;
            }
            HWND tree = ::GetDlgItem(box, IDC_TARGET_TREE);
            HWND button = ::GetDlgItem(box, IDC_TARGET_EXTRACT);
            EXPECT_EQ(test::ItemText(box, IDC_TARGET_EXTRACT), L"압축 풀기");

            // The deepest existing folder of the proposal is selected; the field keeps the
            // proposal itself.
            fieldAtStart = test::ItemText(box, IDC_TARGET_PATH);
            HTREEITEM caret = TreeNext(tree, nullptr, TVGN_CARET);
            caretText = TreeItemText(tree, caret);
            enabledAtStart = ::IsWindowEnabled(button) != FALSE;

            // The user picks the folder above it.
            TreeSelect(tree, TreeNext(tree, caret, TVGN_PARENT));
            fieldOnParent = test::ItemText(box, IDC_TARGET_PATH);
            enabledOnParent = ::IsWindowEnabled(button) != FALSE;

            // Below the desktop there are items without a folder of their own (the computer).
            HTREEITEM root = TreeNext(tree, nullptr, TVGN_ROOT);
            // Walks the desktop's direct children and takes the first one that empties the path
            // field; if none does, fieldOnVirtual stays empty and that check fails.
            for (HTREEITEM item = TreeNext(tree, root, TVGN_CHILD); item != nullptr;
                 item = TreeNext(tree, item, TVGN_NEXT)) {
                TreeSelect(tree, item);
                if (test::ItemText(box, IDC_TARGET_PATH).empty()) {
                    fieldOnVirtual = L"(none)";
                    enabledOnVirtual = ::IsWindowEnabled(button) != FALSE;
                    break;
                }
            }

            // A typed path is offered and taken as typed, even though no such folder exists.
            test::SetItemText(box, IDC_TARGET_PATH, typed);
            enabledWhenTyped = ::IsWindowEnabled(button) != FALSE;
            test::Click(box, IDC_TARGET_EXTRACT);
        });

    EXPECT_EQ(fieldAtStart, proposed);
    EXPECT_EQ(caretText, L"a");
    EXPECT_TRUE(enabledAtStart);
    // The field is compared case-insensitively, not with EXPECT_EQ, so a difference in letter case
    // does not fail the test.
    EXPECT_TRUE(SamePath(fieldOnParent, scratch.Wide()));
    EXPECT_TRUE(enabledOnParent);
    EXPECT_EQ(fieldOnVirtual, L"(none)");
    EXPECT_FALSE(enabledOnVirtual);
    EXPECT_TRUE(enabledWhenTyped);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetPath(), typed);
    // The typed folder was returned by GetPath but never created by the dialog.
    EXPECT_FALSE(test::fs::exists(scratch.Native(L"새 폴더")));
}

TEST_F(SelectTargetTest, OnlyTheExtractButtonChoosesAndCancelLeaves) {
    CDlgSelectTargetDirectory dialog;
    // A path on drive Q that does not exist; the field shows it exactly as given.
    dialog.SetInitialPath(L"Q:\\없는\\폴더");
    std::wstring field;
    bool stillOpen = false;
    INT_PTR result = test::RunModalWithDriver([&] { return dialog.Ask(nullptr); },
                                              [&] {
                                                  HWND box = test::WaitForDialog(L"압축 풀기");
                                                  if (box == nullptr) {
                                                      return;
                                                  }
                                                  field = test::ItemText(box, IDC_TARGET_PATH);
                                                  // IDOK must not end the dialog; the 200 ms pause
                                                  // lets it handle the click before its visibility is
                                                  // read.
                                                  test::Click(box, IDOK);
                                                  ::Sleep(200);
                                                  stillOpen = ::IsWindowVisible(box) != FALSE;
                                                  test::Click(box, IDCANCEL);
                                              });
    EXPECT_EQ(field, L"Q:\\없는\\폴더");
    EXPECT_TRUE(stillOpen);
    // IDCANCEL, not IDOK, confirms that the earlier OK click left the dialog open and Cancel
    // closed it.
    EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
