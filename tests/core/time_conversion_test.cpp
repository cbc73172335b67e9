// Entry time conversions. The test runs with TZ=KST-9 (UTC+9, no daylight saving), set by CTest.
#include <gtest/gtest.h>

#include <vector>

#include <cstdlib>
#include <ctime>
#include <string>

#include "archive/core/time_conversion.h"
#include "archive/platform/localtime.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int64_t kEpochDifference = 11644473600LL;

int64_t FileTimeOf(int64_t unixSeconds) {
    return (unixSeconds + kEpochDifference) * kUnitsPerSecond;
}

TEST(TimeConversion, DosTimeIsLocalTime) {
    struct Case {
        uint32_t dos;
        int64_t unixSeconds;
    };
    const Case cases[] = {
        {0x5A2C6E0F, 1736657310},  // 2025-01-12 13:48:30 KST
        {0x00210000, 315500400},   // 1980-01-01 00:00:00 KST
        {0x5A2C6FAF, 1736657970},  // minute 61 is taken as 59
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosTimeToUnixTime(c.dos), c.unixSeconds) << std::hex << c.dos;
    }
}

TEST(TimeConversion, FileTimeComesBackAsTheSameInstant) {
    for (int64_t seconds : {int64_t{0} + 86400, int64_t{1736657310}, int64_t{4102444800}}) {
        EXPECT_EQ(FileTimeToUnixTime(FileTimeOf(seconds)), seconds);
    }
    // Sub-second parts are dropped.
    EXPECT_EQ(FileTimeToUnixTime(FileTimeOf(1736657310) + 9999999), 1736657310);
}

// Hostile or impossible times become unknown where they enter, alike on every platform.
TEST(TimeConversion, OutOfRangeTimesAreUnknown) {
    const int64_t unknown[] = {
        INT64_MIN,                             // 2^63 read as signed
        -1,                                    // all ones
        INT64_MAX,                             // year 30828
        0,                                     // 1601
        FileTimeOf(-86400),                    // before 1970
        FileTimeOf(VEK_LATEST_UNIX_TIME + 1),  // after the year 3000
        FileTimeOf(0) + kUnitsPerSecond / 2,   // within the first second: 0 anyway
    };
    for (int64_t fileTime : unknown) {
        EXPECT_EQ(FileTimeToUnixTime(fileTime), 0) << fileTime;
    }
    EXPECT_EQ(FileTimeToUnixTime(FileTimeOf(VEK_LATEST_UNIX_TIME)), VEK_LATEST_UNIX_TIME);
    // DOS times all lie between 1980 and 2108; none is out of range, the last one included.
    EXPECT_GT(DosTimeToUnixTime(0xFF9FBF7D), 4000000000);
}

TEST(TimeConversion, UnixTimeToFileTimeRefusesWhatPasses64Bits) {
    int64_t fileTime = 1;
    EXPECT_TRUE(UnixTimeToFileTime(0, &fileTime));
    EXPECT_EQ(fileTime, FileTimeOf(0));
    EXPECT_TRUE(UnixTimeToFileTime(-kEpochDifference, &fileTime));
    EXPECT_EQ(fileTime, 0);
    for (int64_t bad : {INT64_MAX, INT64_MIN, -kEpochDifference - 1, INT64_MAX / kUnitsPerSecond}) {
        EXPECT_FALSE(UnixTimeToFileTime(bad, &fileTime)) << bad;
    }
}

// Sets TZ for the test's lifetime (and the C library's idea of it), then puts the old one back.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        m_old = m_had ? old : "";
        Set(zone);
    }
    ~ScopedTimeZone() { Set(m_had ? m_old.c_str() : nullptr); }
    static void Set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone != nullptr ? zone : "");
        _tzset();
#else
        if (zone != nullptr) {
            setenv("TZ", zone, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }

  private:
    bool m_had = false;
    std::string m_old;
};

uint32_t DosTimeOf(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(month) << 21 |
           static_cast<uint32_t>(day) << 16 | static_cast<uint32_t>(hour) << 11 |
           static_cast<uint32_t>(minute) << 5 | static_cast<uint32_t>(second / 2);
}

// The conversions remember what the system said for recent minutes and hours: what they give
// must stay exactly the system's answer across the changes of daylight saving time.
TEST(TimeConversion, RememberedAnswersAreTheSystems) {
    // Half an hour off UTC, so that the changes fall in the middle of a UTC hour.
    ScopedTimeZone zone("NST3:30NDT");
    // DOS times every 7 minutes over the days around 2023's changes (the hour that is skipped in
    // March and the one passed twice in November are left out: for those the C library may
    // take either instant).
    for (int day : {11, 12, 13}) {
        for (int minute = 0; minute < 24 * 60; minute += 7) {
            for (int month : {3, 11}) {
                int hour = minute / 60;
                int dayOfChange = month == 3 ? 12 : 5;
                int dayHere = month == 3 ? day : day - 7;
                if (dayHere == dayOfChange && hour == (month == 3 ? 2 : 1)) {
                    continue;
                }
                std::tm local{};
                local.tm_year = 2023 - 1900;
                local.tm_mon = month - 1;
                local.tm_mday = dayHere;
                local.tm_hour = hour;
                local.tm_min = minute % 60;
                local.tm_sec = 38;
                local.tm_isdst = -1;
                int64_t expected = static_cast<int64_t>(std::mktime(&local));
                EXPECT_EQ(DosTimeToUnixTime(DosTimeOf(2023, month, dayHere, hour, minute % 60, 38)),
                          expected)
                    << month << "-" << dayHere << " " << hour << ":" << minute % 60;
            }
        }
    }
    // Unix times every 5 minutes around the changes, and some years apart, through local time.
    std::vector<int64_t> times;
    for (int64_t start : {int64_t{1678600000}, int64_t{1699160000}}) {
        for (int64_t t = start - 6 * 3600; t < start + 6 * 3600; t += 300 + 7) {
            times.push_back(t);
        }
    }
    for (int64_t t : {int64_t{1}, int64_t{86400 * 365 * 30}, int64_t{4102444800}}) {
        times.push_back(t);
    }
    for (int64_t t : times) {
        std::tm cached{};
        std::tm system{};
        ASSERT_TRUE(UnixTimeToLocalTime(t, &cached)) << t;
        ASSERT_TRUE(vek::platform::FileTimeToLocalTime(FileTimeOf(t), &system)) << t;
        EXPECT_EQ(std::to_string(cached.tm_year) + "-" + std::to_string(cached.tm_mon) + "-" +
                      std::to_string(cached.tm_mday) + " " + std::to_string(cached.tm_hour) + ":" +
                      std::to_string(cached.tm_min) + ":" + std::to_string(cached.tm_sec),
                  std::to_string(system.tm_year) + "-" + std::to_string(system.tm_mon) + "-" +
                      std::to_string(system.tm_mday) + " " + std::to_string(system.tm_hour) + ":" +
                      std::to_string(system.tm_min) + ":" + std::to_string(system.tm_sec))
            << t;
    }
    std::tm unused{};
    EXPECT_FALSE(UnixTimeToLocalTime(INT64_MAX, &unused));
}

// A change of TZ is noticed at once, except while a hold keeps the zone of a listing.
TEST(TimeConversion, AChangeOfTimeZoneIsNoticed) {
    const uint32_t dos = 0x5A2C6E0F;  // 2025-01-12 13:48:30
    ScopedTimeZone zone("KST-9");
    EXPECT_EQ(DosTimeToUnixTime(dos), 1736657310);
    ScopedTimeZone::Set("UTC0");
    EXPECT_EQ(DosTimeToUnixTime(dos), 1736689710);
    {
        CVekTimeZoneHold hold;
        ScopedTimeZone::Set("KST-9");
        EXPECT_EQ(DosTimeToUnixTime(dos), 1736689710);
    }
    EXPECT_EQ(DosTimeToUnixTime(dos), 1736657310);
}

}  // namespace
