// The registration tool run in-process, its message boxes watched through the seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/win32/message_box.h"
#include "regtool/tethra.h"
#include "shellext/shell_test_support.h"

namespace {

using namespace shelltest;

struct Shown {
    std::wstring text;
    std::wstring title;
    UINT type;
};

class TethraRun : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageBoxObserver(
            [this](HWND owner, const std::wstring& text, const std::wstring& title, UINT type) {
                EXPECT_EQ(owner, nullptr);
                shown.push_back({text, title, type});
                return IDOK;
            });
    }
    void TearDown() override {
        SetMessageBoxObserver(nullptr);
        // Leave the extension registered for the other tests.
        RunServerRegistration(ExtensionDll(), true);
    }
    std::vector<std::wstring> Run(const std::wstring& arguments) {
        shown.clear();
        EXPECT_EQ(RunTethra((L"\"C:\\tools\\Tethra64.exe\" " + arguments).c_str()), 0);
        std::vector<std::wstring> texts;
        for (const Shown& s : shown) {
            EXPECT_EQ(s.title, L"Tethra");
            EXPECT_EQ(s.type, static_cast<UINT>(MB_OK));
            texts.push_back(s.text);
        }
        return texts;
    }
    std::vector<Shown> shown;
};

using Texts = std::vector<std::wstring>;

TEST_F(TethraRun, MessagesOfEachOutcome) {
    const std::wstring dll = L"\"" + ExtensionDll() + L"\"";
    EXPECT_EQ(Run(L""), Texts{L"사용법: \r\n Tethra32/64.exe [/u] [/s] dllPathName\r\n"
                              L" Tethra32/64.exe /restartexplorer"});
    EXPECT_EQ(Run(dll), Texts{L"Tethra successed."});
    EXPECT_EQ(Run(L"/s " + dll), Texts{});
    EXPECT_EQ(Run(L"/u " + dll), Texts{L"UnTethra successed."});
    EXPECT_EQ(Run(L"/u /s " + dll), Texts{});
    // A failed registration speaks even when silent; a failed removal says nothing.
    EXPECT_EQ(Run(L"/s C:\\nowhere\\missing.dll"), Texts{L"Tethra failed."});
    EXPECT_EQ(Run(L"/u C:\\nowhere\\missing.dll"), Texts{});
    // kernel32 loads but exports no registration functions.
    EXPECT_EQ(Run(L"kernel32.dll"), Texts{L"Tethra failed."});
    EXPECT_EQ(Run(L"/u kernel32.dll"), Texts{});
    // Switches only: nothing to do, nothing said.
    EXPECT_EQ(Run(L"/s /u"), Texts{});
    // The quote in the middle makes "C:\a " the path, which does not load.
    EXPECT_EQ(Run(L"C:\\a\" \"b.dll"), Texts{L"Tethra failed."});
}

TEST_F(TethraRun, OverlongInputIsRefusedWithoutOverrun) {
    // A path far past the token limit, and far more tokens than the table holds.
    std::wstring longPath = L"\"C:\\" + std::wstring(3000, L'x') + L".dll\"";
    EXPECT_EQ(Run(longPath), Texts{L"Tethra failed."});
    std::wstring many;
    for (int i = 0; i < 40; ++i) {
        many += L"/s ";
    }
    EXPECT_EQ(Run(many + L"\"" + ExtensionDll() + L"\""), Texts{});
    EXPECT_EQ(RunTethra(nullptr), 1);
}

}  // namespace
