// The seam every message box goes through: tests watch it, and without an observer the real,
// modal box is shown.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "app/win32/message_box.h"

namespace {

// Finds a top-level dialog with the given title, waiting at most about five seconds.
HWND WaitForDialog(const wchar_t* title) {
    for (int i = 0; i < 500; ++i) {
        HWND found = ::FindWindowW(L"#32770", title);
        if (found != nullptr && ::IsWindowVisible(found)) {
            return found;
        }
        ::Sleep(10);
    }
    return nullptr;
}

TEST(MessageBoxSeam, WithoutObserverTheRealBoxIsShownAndAnswered) {
    std::wstring shownText;
    std::thread answer([&shownText] {
        HWND box = WaitForDialog(L"메시지 상자 시험");
        if (box == nullptr) {
            return;
        }
        // The text of a message box is its static control 0xFFFF, as screen readers read it.
        wchar_t text[256] = {};
        ::GetDlgItemTextW(box, 0xFFFF, text, 256);
        shownText = text;
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    });
    int result =
        ShowMessageBox(nullptr, L"파일(a.zip)을 열 수 없습니다.", L"메시지 상자 시험", MB_YESNO);
    answer.join();
    EXPECT_EQ(shownText, L"파일(a.zip)을 열 수 없습니다.");
    EXPECT_EQ(result, IDNO);
}

TEST(MessageBoxSeam, AnObserverSeesTheBoxInsteadOfTheUser) {
    std::wstring seenText;
    std::wstring seenTitle;
    SetMessageBoxObserver([&](HWND, const std::wstring& text, const std::wstring& title, UINT) {
        seenText = text;
        seenTitle = title;
        return IDOK;
    });
    EXPECT_EQ(ShowMessageBox(nullptr, L"이 파일은 손상된 파일 입니다.", L"Marlox"), IDOK);
    SetMessageBoxObserver(nullptr);
    EXPECT_EQ(seenText, L"이 파일은 손상된 파일 입니다.");
    EXPECT_EQ(seenTitle, L"Marlox");
}

}  // namespace
