// Dragging entries out of the list, as far as Wine lets a test drive it. The drag runs in the
// system's real drag loop, started by the list itself from mouse input synthesised with SendInput;
// the drop lands on a window standing in for an Explorer folder, which looks at the dropped data
// as Explorer does and then runs the folder's drag-and-drop handler (the registered extension) in
// a process of its own, since Wine's file browser runs no such handlers. What the program does
// after the drop is checked on disk and in the message boxes it shows.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/drag_source.h"
#include "app/win32/window_test_support.h"
#include "shellext/drop_answer.h"
#include "support/process.h"
#include "support/scratch.h"
#include "window_driver.h"

namespace {

namespace fs = std::filesystem;

const wchar_t kRestartMessage[] =
    L"드래그&드롭을 처리할 수 없습니다. 시스템을 리부팅해보시기 바랍니다.";
const wchar_t kCannotMessage[] = L"드래그&드롭을 처리할 수 없습니다.";

// Tethra64.exe with arguments, as a user registers the extension; its exit code.
int RunTethra(const std::wstring& arguments) {
    return test::RunProgram(test::Backslashes(MARLOX_TETHRA_EXE),
                            arguments + L" \"" + test::Backslashes(MARLOX_SHELLEXT_DLL) + L"\"");
}

std::wstring FormatName(CLIPFORMAT format) {
    wchar_t name[128] = {};
    return ::GetClipboardFormatNameW(format, name, 128) > 0 ? name : L"";
}

// The registered names of the formats a data object lists, in its order.
std::vector<std::wstring> FormatNames(IDataObject* data) {
    std::vector<std::wstring> names;
    IEnumFORMATETC* formats = nullptr;
    if (FAILED(data->EnumFormatEtc(DATADIR_GET, &formats)) || formats == nullptr) {
        return names;
    }
    FORMATETC format = {};
    while (formats->Next(1, &format, nullptr) == S_OK) {
        names.push_back(FormatName(format.cfFormat));
    }
    formats->Release();
    return names;
}

struct SDescriptors {
    HRESULT result = E_FAIL;
    SIZE_T bytes = 0;
    UINT count = 0;
    int placeholders = 0;  // descriptors that are exactly the placeholder
};

// The file group descriptor of a data object, with its descriptors compared to the placeholder
// (flags, attributes, size and name set, every other byte zero).
SDescriptors ReadDescriptors(IDataObject* data) {
    FILEDESCRIPTORW placeholder = {};
    placeholder.dwFlags = FD_ATTRIBUTES | FD_FILESIZE;
    placeholder.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    placeholder.nFileSizeLow = 512;
    ::lstrcpyW(placeholder.cFileName, L"###################");

    SDescriptors read;
    FORMATETC format = {static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW)),
                        nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    read.result = data->GetData(&format, &medium);
    if (FAILED(read.result)) {
        return read;
    }
    read.bytes = ::GlobalSize(medium.hGlobal);
    const auto* group = static_cast<const FILEGROUPDESCRIPTORW*>(::GlobalLock(medium.hGlobal));
    read.count = group->cItems;
    for (UINT i = 0; i < group->cItems; ++i) {
        read.placeholders +=
            std::memcmp(&group->fgd[i], &placeholder, sizeof(placeholder)) == 0 ? 1 : 0;
    }
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
    return read;
}

HRESULT GetContents(IDataObject* data, DWORD medium, LONG index) {
    FORMATETC format = {static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_FILECONTENTS)),
                        nullptr, DVASPECT_CONTENT, index, medium};
    STGMEDIUM received = {};
    HRESULT hr = data->GetData(&format, &received);
    if (SUCCEEDED(hr)) {
        ::ReleaseStgMedium(&received);
    }
    return hr;
}

// A top-level window standing in for an Explorer folder window. On a drop it notes what the
// data object offers, then runs the folder's drag-and-drop handler in a process of its own,
// which answers the handshake with the folder.
class CExplorerFolderWindow final : public IDropTarget {
  public:
    CExplorerFolderWindow(const std::wstring& folder, RECT where) : m_folder(folder) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = L"MarloxTestFolderWindow";
        ::RegisterClassW(&windowClass);
        m_hwnd = ::CreateWindowExW(WS_EX_TOPMOST, L"MarloxTestFolderWindow", folder.c_str(),
                                   WS_POPUP | WS_VISIBLE, where.left, where.top,
                                   where.right - where.left, where.bottom - where.top, nullptr,
                                   nullptr, ::GetModuleHandleW(nullptr), nullptr);
        m_registered = ::RegisterDragDrop(m_hwnd, this) == S_OK;
    }
    ~CExplorerFolderWindow() {
        if (m_registered) {
            ::RevokeDragDrop(m_hwnd);
        }
        ::DestroyWindow(m_hwnd);
    }
    bool Ready() const { return m_hwnd != nullptr && m_registered; }

    // What the drop brought.
    bool dropped = false;
    std::vector<std::wstring> formats;
    bool fileList = true;
    SDescriptors descriptors;
    HRESULT contents = S_OK;
    droptest::SAnswer answer;

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *out = static_cast<IDropTarget*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    STDMETHODIMP DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    STDMETHODIMP DragLeave() override { return S_OK; }
    STDMETHODIMP Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        dropped = true;
        formats = FormatNames(data);
        FORMATETC files = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        fileList = data->QueryGetData(&files) == S_OK;
        descriptors = ReadDescriptors(data);
        contents = GetContents(data, TYMED_HGLOBAL | TYMED_ISTREAM, 0);
        answer = droptest::AnswerAsExplorer(m_folder);
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }

  private:
    std::wstring m_folder;
    HWND m_hwnd = nullptr;
    bool m_registered = false;
};

// Synthesised mouse and keyboard input, as the user gives it.
void MoveMouse(POINT to) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = to.x * 65536 / ::GetSystemMetrics(SM_CXSCREEN) + 1;
    input.mi.dy = to.y * 65536 / ::GetSystemMetrics(SM_CYSCREEN) + 1;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &input, sizeof(input));
}

void LeftButton(bool down) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &input, sizeof(input));
}

void PressEscape() {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, keys, sizeof(INPUT));
}

// Moves in small steps, as a hand does, so that every window on the way sees the cursor.
void GlideMouse(POINT from, POINT to) {
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        MoveMouse({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        ::Sleep(15);
    }
}

// A point on the row's name, in screen coordinates.
POINT RowPoint(HWND list, int row) {
    RECT rect = {};
    rect.left = LVIR_LABEL;
    ::SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    POINT centre = {rect.left + 20, (rect.top + rect.bottom) / 2};
    ::ClientToScreen(list, &centre);
    return centre;
}

// The window that has the mouse captured on thread, or null.
HWND CaptureOf(DWORD thread) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    return ::GetGUIThreadInfo(thread, &info) ? info.hwndCapture : nullptr;
}

void SelectRows(HWND list, const std::vector<int>& rows) {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    for (int row : rows) {
        ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
}

// How a drag ends.
enum class EEnd { kDropOnFolderWindow, kDropOnNothing, kEscape };

struct SDragSeen {
    bool loopStarted = false;      // the system's drag loop took the mouse
    bool progressShown = false;    // a progress dialog of the archive appeared
    HWND progressOwner = nullptr;  // and its owner
};

class DragOut : public wintest::FrameTest {
  protected:
    static void SetUpTestSuite() { s_registered = RunTethra(L"/s") == 0; }
    static void TearDownTestSuite() { RunTethra(L"/u /s"); }

    void SetUp() override {
        ASSERT_TRUE(s_registered);
        FrameTest::SetUp();
        PlaceFrame();
    }

    // The frame where the synthesised input expects it, after the view's start-up timer has
    // shown it (showing lays the bars out again).
    void PlaceFrame() {
        wintest::PumpFor(250);
        HWND frame = m_frame->GetHwnd();
        ::SetWindowPos(frame, HWND_TOP, 0, 0, 640, 480, SWP_SHOWWINDOW);
        ::SetForegroundWindow(frame);
        wintest::PumpFor(100);
    }

    // Opens the listing fixture (a folder row, the file inside it, two more files) and selects
    // the rows.
    void OpenListing(const std::vector<int>& rows) {
        ASSERT_EQ(m_view->OpenArchive(test::Fixture(L"window\\listing.zip"), 1), 1);
        ASSERT_EQ(wintest::ListRowCount(m_list), 4);
        SelectRows(m_list, rows);
        ::SetFocus(m_list);
        wintest::PumpFor(50);
    }

    std::wstring Folder(const std::wstring& name) {
        std::wstring path = Scratch().Wide(name);
        fs::create_directories(fs::path(path));
        return path;
    }

    // Drags from the first selected row and ends the drag as end says, with the mouse and the
    // keyboard driven from a second thread while this one runs the program's messages.
    SDragSeen Drag(EEnd end) {
        SDragSeen seen;
        const DWORD uiThread = ::GetCurrentThreadId();
        const int row = static_cast<int>(
            ::SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        const POINT start = RowPoint(m_list, row);
        const POINT away = {start.x + 40, start.y + 8};
        std::atomic<bool> released{false};
        std::atomic<bool> finished{false};
        std::thread driver([&] {
            MoveMouse(start);
            ::Sleep(50);
            LeftButton(true);
            ::Sleep(50);
            GlideMouse(start, away);
            seen.loopStarted = test::WaitUntil(
                [&] {
                    HWND capture = CaptureOf(uiThread);
                    return capture != nullptr && capture != m_list;
                },
                10000);
            GlideMouse(away, end == EEnd::kDropOnNothing ? kNowhere : kFolderWindowCentre);
            ::Sleep(100);
            if (end == EEnd::kEscape) {
                PressEscape();
                test::WaitUntil([&] { return CaptureOf(uiThread) == nullptr; }, 5000);
            }
            LeftButton(false);
            released = true;
            // The job's dialog shows for half a second at least, while the program is still
            // inside the drop.
            HWND progress = nullptr;
            test::WaitUntil(
                [&] {
                    progress = test::WaitForDialog(L"압축 풀기: listing.zip", 0);
                    return progress != nullptr || finished.load();
                },
                60000);
            seen.progressShown = progress != nullptr;
            seen.progressOwner = progress != nullptr ? ::GetWindow(progress, GW_OWNER) : nullptr;
        });
        // The drag loop, and whatever follows the drop, run inside the message that started the
        // drag: once released() is looked at again, the program has finished with the drop.
        bool ended = wintest::PumpUntil([&] { return released.load(); }, 60000);
        finished = true;
        driver.join();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(seen.loopStarted);
        return seen;
    }

    static constexpr POINT kFolderWindowCentre = {900, 300};
    static constexpr RECT kFolderWindowRect = {750, 150, 1050, 450};
    // A point over no window of this process (the folder window is not there then).
    static constexpr POINT kNowhere = {900, 800};

    static bool s_registered;
};

bool DragOut::s_registered = false;

TEST_F(DragOut, TheDataObjectOffersOnePlaceholderPerSelectedRowAndNoContents) {
    OpenListing({0, 2, 3});
    CMyOleDataSource* data = CMyOleDataSource::Create(MakePlaceholderDescriptors(m_list));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(FormatNames(data),
              (std::vector<std::wstring>{L"FileGroupDescriptorW", L"FileContents"}));
    SDescriptors descriptors = ReadDescriptors(data);
    EXPECT_EQ(descriptors.result, S_OK);
    EXPECT_EQ(descriptors.bytes, 4u + 3u * 592u);
    EXPECT_EQ(descriptors.count, 3u);
    EXPECT_EQ(descriptors.placeholders, 3);
    // The contents are offered but never delivered, in whatever medium they are asked for.
    FORMATETC contents = {static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_FILECONTENTS)),
                          nullptr, DVASPECT_CONTENT, 0, TYMED_ISTREAM};
    EXPECT_EQ(data->QueryGetData(&contents), S_OK);
    for (DWORD medium : {TYMED_HGLOBAL, TYMED_ISTREAM}) {
        for (LONG index : {-1, 0, 2}) {
            EXPECT_TRUE(FAILED(GetContents(data, medium, index))) << medium << " " << index;
        }
    }
    FORMATETC files = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_NE(data->QueryGetData(&files), S_OK);
    data->Release();

    // Without the descriptors (no memory for them) only the contents are offered.
    CMyOleDataSource* bare = CMyOleDataSource::Create(nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(FormatNames(bare), std::vector<std::wstring>{L"FileContents"});
    EXPECT_TRUE(FAILED(ReadDescriptors(bare).result));
    bare->Release();
}

TEST_F(DragOut, ADropIntoAnExplorerFolderExtractsExactlyTheSelectedEntriesThere) {
    // Rows 0, 2 and 3: the folder entry and the two files beside it, not the file inside it.
    OpenListing({0, 2, 3});
    const std::wstring target = Folder(L"탐색기 폴더");
    CExplorerFolderWindow explorer(target, kFolderWindowRect);
    ASSERT_TRUE(explorer.Ready());
    wintest::MessageBoxRecorder boxes;

    SDragSeen seen = Drag(EEnd::kDropOnFolderWindow);

    ASSERT_TRUE(explorer.dropped);
    EXPECT_EQ(explorer.formats,
              (std::vector<std::wstring>{L"FileGroupDescriptorW", L"FileContents"}));
    EXPECT_FALSE(explorer.fileList);
    EXPECT_EQ(explorer.descriptors.count, 3u);
    EXPECT_EQ(explorer.descriptors.placeholders, 3);
    EXPECT_TRUE(FAILED(explorer.contents));
    EXPECT_TRUE(explorer.answer.ran);
    EXPECT_EQ(explorer.answer.result, E_INVALIDARG);

    // A progress dialog of its own, owned by no window of the program.
    EXPECT_TRUE(seen.progressShown);
    EXPECT_EQ(seen.progressOwner, nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(test::ListTree(fs::path(target)),
              (std::set<std::string>{"폴더/", "아침.txt", "빈 파일.txt"}));
}

TEST_F(DragOut, EscapeCancelsTheDragWithoutExtractingOrSayingAnything) {
    OpenListing({2});
    // An answer is waiting in the block: a drag that went on to fetch it would extract there.
    const std::wstring waiting = Folder(L"waiting");
    ASSERT_EQ(droptest::AnswerAsExplorer(waiting).result, E_INVALIDARG);
    CExplorerFolderWindow explorer(Folder(L"explorer"), kFolderWindowRect);
    wintest::MessageBoxRecorder boxes;

    SDragSeen seen = Drag(EEnd::kEscape);

    EXPECT_FALSE(explorer.dropped);
    EXPECT_FALSE(seen.progressShown);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(test::ListTree(fs::path(waiting)).empty());
    droptest::BlockBytes block{};
    ASSERT_TRUE(droptest::ReadDropBlock(&block));
    EXPECT_EQ(block[1], 2);  // never fetched
}

TEST_F(DragOut, ADropOutsideAnyFolderUsesOnlyAnAnswerLeftInTheBlock) {
    OpenListing({2});
    {
        // Nothing answered: nothing happens, silently.
        wintest::MessageBoxRecorder boxes;
        SDragSeen seen = Drag(EEnd::kDropOnNothing);
        EXPECT_FALSE(seen.progressShown);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    {
        // A stale answer for a folder deleted since: the program says it cannot.
        const std::wstring gone = Folder(L"gone");
        ASSERT_EQ(droptest::AnswerAsExplorer(gone).result, E_INVALIDARG);
        fs::remove(fs::path(gone));
        wintest::MessageBoxRecorder boxes;
        SDragSeen seen = Drag(EEnd::kDropOnNothing);
        EXPECT_FALSE(seen.progressShown);
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{kCannotMessage});
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].title, L"Marlox");
        EXPECT_FALSE(fs::exists(fs::path(gone)));
    }
    {
        // A stale answer for a folder that exists: the entries go there.
        const std::wstring earlier = Folder(L"earlier");
        ASSERT_EQ(droptest::AnswerAsExplorer(earlier).result, E_INVALIDARG);
        wintest::MessageBoxRecorder boxes;
        SDragSeen seen = Drag(EEnd::kDropOnNothing);
        EXPECT_TRUE(seen.progressShown);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(test::ListTree(fs::path(earlier)), std::set<std::string>{"아침.txt"});
    }
}

TEST_F(DragOut, WithoutTheExtensionEveryDropAsksForARestart) {
    ASSERT_EQ(RunTethra(L"/u /s"), 0);
    CreateFrame(L"");
    PlaceFrame();
    OpenListing({2});
    const std::wstring target = Folder(L"explorer");
    wintest::MessageBoxRecorder boxes;
    SDragSeen seen = Drag(EEnd::kDropOnNothing);
    EXPECT_FALSE(seen.progressShown);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{kRestartMessage});
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].title, L"Marlox");
    // No extension, no block.
    droptest::BlockBytes block{};
    EXPECT_FALSE(droptest::ReadDropBlock(&block));
    EXPECT_EQ(RunTethra(L"/s"), 0);
}

}  // namespace
