// The coloured text control of the error list: tags become colours and weights in the real
// rich-edit control, and the line limit drops the oldest lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/win32/color_log_ctrl.h"
#include "rich_edit_probe.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

class ColorLogCtrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadRichEditLibrary());
        m_parent = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400,
                                     nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_parent, nullptr);
    }
    void TearDown() override { ::DestroyWindow(m_parent); }

    HWND m_parent = nullptr;
};

TEST_F(ColorLogCtrlTest, TagsColourAndWeighTheTextTheyPrecede) {
    ColorLogCtrl log(100);
    ASSERT_TRUE(log.Create(m_parent, RECT{0, 0, 500, 300}, 1));
    log.AppendTagged(L"에러 발생: 한글.txt(@@r잘못된 암호@@k)\r\n@@<굵게@@> 보통@@x@@");
    HWND edit = log.GetHwnd();

    EXPECT_EQ(test::RichText(edit), L"에러 발생: 한글.txt(잘못된 암호)\r\n굵게 보통@@");

    struct SCase {
        const wchar_t* text;
        bool autoColor;
        COLORREF color;  // when not the default colour
        bool bold;
    };
    const SCase cases[] = {
        {L"에러 발생: 한글.txt(", true, 0, false},
        {L"잘못된 암호", false, kRed, false},
        {L")", false, RGB(0, 0, 0), false},
        {L"굵게", false, RGB(0, 0, 0), true},
        // An unknown code is consumed without effect; "@@" at the very end is literal.
        {L" 보통@@", false, RGB(0, 0, 0), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        CHARRANGE at = test::FindText(edit, c.text, 0);
        ASSERT_GE(at.cpMin, 0);
        test::SRichFormat format = test::FormatOfRange(edit, at.cpMin, at.cpMax);
        EXPECT_TRUE(format.uniform);
        EXPECT_EQ(format.autoColor, c.autoColor);
        if (!c.autoColor) {
            EXPECT_EQ(format.color, c.color);
        }
        EXPECT_EQ(format.bold, c.bold);
    }
}

TEST_F(ColorLogCtrlTest, TheLineLimitAppliesBeforeEachAppend) {
    ColorLogCtrl log(100);
    ASSERT_TRUE(log.Create(m_parent, RECT{0, 0, 500, 300}, 1));
    HWND edit = log.GetHwnd();
    // A long error list arrives in one piece and is shown whole.
    std::wstring text;
    for (int i = 0; i < 150; ++i) {
        text +=
            (i == 0 ? L"" : L"\r\n") + std::wstring(L"줄 ") + std::to_wstring(i) + L" @@r이유@@k";
    }
    log.AppendTagged(text);
    EXPECT_EQ(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 150);
    EXPECT_EQ(test::FindText(edit, L"줄 0 ", 0).cpMin, 0);

    // The next append finds the control full and drops its first line.
    log.AppendTagged(L" 끝");
    EXPECT_EQ(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 149);
    EXPECT_EQ(test::FindText(edit, L"줄 0 ", 0).cpMin, -1);
    EXPECT_EQ(test::FindText(edit, L"줄 1 ", 0).cpMin, 0);
    EXPECT_GE(test::FindText(edit, L"줄 149 이유 끝", 0).cpMin, 0);

    // Far more than the control's own default limit of 32,767 characters stays whole.
    std::wstring longLine(40000, L'가');
    log.AppendTagged(L"\r\n" + longLine);
    EXPECT_GE(test::FindText(edit, longLine, 0).cpMin, 0);
}

}  // namespace
