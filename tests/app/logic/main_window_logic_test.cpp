// What the main window's title and placement are made of: the build number and date, and the
// stored rectangle fitted into a work area.
#include <gtest/gtest.h>

#include <climits>
#include <cwctype>
#include <string>

#include "app/logic/build_info.h"
#include "app/logic/window_placement.h"
#include "support/scratch.h"

namespace test {
namespace {

// FormatBuildDate takes a "Mmm dd yyyy" stamp and gives "yyyy/mm/dd". A month name it does not
// know, a missing year, an empty stamp or a null pointer all give an empty string.
TEST(BuildInfo, DateStamps) {
    struct Case {
        const char* stamp;
        const wchar_t* date;
    };
    const Case cases[] = {
        {"Nov 27 2009", L"2009/11/27"},
        {"Jan  7 2024", L"2024/01/07"},  // a day below 10 is padded with a blank
        {"Dec 31 1999", L"1999/12/31"},
        {"Foo 27 2009", L""},
        {"Nov 27", L""},
        {"", L""},
        {nullptr, L""},
    };
    for (const Case& c : cases) {
        // A null stamp is printed as "(null)", so the failure message never streams a null char
        // pointer.
        EXPECT_EQ(FormatBuildDate(c.stamp), c.date) << (c.stamp ? c.stamp : "(null)");
    }
    // This build's own date reads as one.
    std::wstring date = GetBuildDate();
    // This is ASSERT rather than EXPECT, so the loop below never indexes a date shorter than ten
    // characters.
    ASSERT_EQ(date.size(), 10u);
    for (size_t i = 0; i < date.size(); ++i) {
        // Positions 4 and 7 are the two slashes of "yyyy/mm/dd". Every other position must be a
        // digit.
        EXPECT_TRUE(i == 4 || i == 7 ? date[i] == L'/' : std::iswdigit(date[i])) << i;
    }
    // A plain string comparison works as a date comparison here, because the fixed-width,
    // zero-padded layout sorts in date order.
    EXPECT_GE(date, L"2020/01/01");
}

// GetBuildNumber reads BuildNo from the [Version] section of VersionNo.ini in the given folder. It
// gives an empty string when the file or the key is missing.
TEST(BuildInfo, BuildNumberFromTheVersionFile) {
    ScratchFolder folder;
    // The folder is passed with its trailing '\', as a module folder is.
    const std::wstring moduleFolder = folder.Wide() + L"\\";
    EXPECT_EQ(GetBuildNumber(moduleFolder), L"");  // no file
    WriteFileBytes(folder.Path() / "VersionNo.ini", "[Other]\r\nBuildNo=1\r\n");
    EXPECT_EQ(GetBuildNumber(moduleFolder), L"");  // no key in [Version]
    WriteFileBytes(folder.Path() / "VersionNo.ini",
                   "; build number\r\n[Version]\r\nBuildNo = 1234 ; shown in the title\r\n");
    // The leading comment line is skipped, and the value is trimmed and cut at its ';' comment,
    // which leaves just "1234".
    EXPECT_EQ(GetBuildNumber(moduleFolder), L"1234");
}

// FitWindowRect moves a stored rectangle into the work area and keeps its size where it can. Width
// is clamped to the area, and so is height. Below 400 by 300 it grows to that minimum, unless the
// area itself is smaller. Example, "too small at the corner": 50x50 at (1800,900) grows to
// 400x300, then is pushed back so right=1920 and bottom=1040, which gives (1520,740). Inverted
// edges count as a width below the minimum.
TEST(WindowPlacement, FitIntoTheWorkArea) {
    const SWindowRect screen = {0, 0, 1920, 1040};
    struct Case {
        const char* what;
        SWindowRect stored;
        SWindowRect area;
        SWindowRect expected;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 900, 700}, screen, {100, 100, 900, 700}},
        {"left of the screen", {-2000, 100, -1200, 700}, screen, {0, 100, 800, 700}},
        {"right of the screen", {1500, 100, 2300, 700}, screen, {1120, 100, 1920, 700}},
        {"below the screen", {100, 900, 900, 1500}, screen, {100, 440, 900, 1040}},
        {"above the screen", {100, -500, 900, 100}, screen, {100, 0, 900, 600}},
        {"wider than the screen", {-100, 0, 3000, 500}, screen, {0, 0, 1920, 500}},
        {"higher than the screen", {0, -50, 800, 2000}, screen, {0, 0, 800, 1040}},
        {"too small", {100, 100, 300, 200}, screen, {100, 100, 500, 400}},
        {"too small at the corner", {1800, 900, 1850, 950}, screen, {1520, 740, 1920, 1040}},
        {"second monitor", {100, 100, 900, 700}, {1920, 0, 3840, 1040}, {1920, 100, 2720, 700}},
        {"work area below the minimum", {0, 0, 100, 100}, {0, 0, 300, 200}, {0, 0, 300, 200}},
        // Whatever the registry holds, nothing overflows and the window lands on the screen.
        {"extreme edges", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, screen, screen},
        {"inverted edges", {INT_MAX - 10, 0, INT_MIN, 10}, screen, {1520, 0, 1920, 300}},
    };
    for (const Case& c : cases) {
        // Each edge is checked on its own, so a failure shows which edge broke and, through the
        // message, which case.
        SWindowRect r = FitWindowRect(c.stored, c.area);
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    }
}

}  // namespace
}  // namespace test
