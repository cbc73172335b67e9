// The list's date column under the user's locale. CTest sets TZ=KST-9 and a Korean locale; the
// test takes the locale the way the program does at start-up, setlocale(LC_ALL, "").
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "app/logic/date_format.h"

namespace {

class UserLocale {
  public:
    UserLocale() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_saved = current != nullptr ? current : "C";
        std::setlocale(LC_ALL, "");
    }
    ~UserLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }

  private:
    std::string m_saved;
};

TEST(EntryDate, LocalTimeWithTheKoreanMorningAndAfternoonTexts) {
    UserLocale locale;
    struct Case {
        int64_t utc;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {1259301000, L"2009-11-27 오후 02:50"},  // 05:50 UTC
        {1259247900, L"2009-11-27 오전 12:05"},  // five past midnight, local date already the 27th
        {1259291220, L"2009-11-27 오후 12:07"},  // just after noon
        {315532800, L"1980-01-01 오전 09:00"},   // the earliest DOS time, in UTC
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatEntryDate(c.utc), c.shown) << c.utc;
    }
}

TEST(EntryDate, UnknownAndInexpressibleTimesStayEmpty) {
    UserLocale locale;
    EXPECT_EQ(FormatEntryDate(0), L"");
    // Far beyond what any runtime turns into a calendar date: nothing, rather than a crash.
    EXPECT_EQ(FormatEntryDate(INT64_MAX), L"");
}

}  // namespace
