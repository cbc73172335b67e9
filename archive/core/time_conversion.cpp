#include "archive/core/time_conversion.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "archive/platform/localtime.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int64_t kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970

// What a local-time conversion gave back, or 0 when it failed or left the kept range.
int64_t Checked(int64_t unixSeconds) {
    return unixSeconds > 0 && unixSeconds <= VEK_LATEST_UNIX_TIME ? unixSeconds : 0;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (month 1 to 12), and
// back: the calendar arithmetic the C library does inside mktime and gmtime, without asking it.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    *month = shifted < 10 ? shifted + 3 : shifted - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2);
}

int64_t FloorDivide(int64_t value, int64_t by) {
    return value / by - (value % by < 0 ? 1 : 0);
}

// The C library's mktime asks the system for the time zone on every call (glibc looks at the
// zone file each time when TZ is not set: a file system call per entry of a 100,000-entry
// listing), and local time costs a lock and a search of the zone's rules per call. Times of one
// archive fall into few minutes and hours, so each thread keeps what it learnt of the last ones:
//  - local calendar minutes and the Unix time they start at (mktime);
//  - UTC hours and the offset of local time in them, where one offset holds for the whole hour
//    (it is checked at both ends; an hour with a change of offset is always asked for).
// Offsets change on whole minutes only, so a minute's seconds add to its start. A change of TZ
// empties both.
class CZoneCache {
  public:
    int64_t MakeTime(std::tm* local) {
        // Seconds past 59 roll into the next minute: left to mktime itself.
        if (local->tm_sec < 0 || local->tm_sec > 59 || !ZoneUnchanged()) {
            return vek::platform::MakeTime64(local);
        }
        uint64_t key = MinuteKey(*local);
        SMinute& slot = m_minutes[key % kSlots];
        if (!slot.used || slot.key != key) {
            std::tm minute = *local;
            minute.tm_sec = 0;
            int64_t start = vek::platform::MakeTime64(&minute);
            if (start == -1) {
                return vek::platform::MakeTime64(local);  // a failure is never kept
            }
            slot.used = true;
            slot.key = key;
            slot.start = start;
        }
        return slot.start + local->tm_sec;
    }

    bool LocalTime(int64_t unixSeconds, std::tm* local) {
        if (!ZoneUnchanged()) {
            return AskLocalTime(unixSeconds, local);
        }
        const int64_t hour = FloorDivide(unixSeconds, 3600);
        SHour& slot = m_hours[static_cast<uint64_t>(hour) % kSlots];
        if (!slot.used || slot.hour != hour) {
            slot.used = true;
            slot.hour = hour;
            int64_t atStart = 0;
            int64_t atEnd = 0;
            slot.usable = OffsetAt(hour * 3600, &atStart) && OffsetAt(hour * 3600 + 3599, &atEnd) &&
                          atStart == atEnd;
            slot.offset = atStart;
        }
        if (!slot.usable) {
            return AskLocalTime(unixSeconds, local);
        }
        const int64_t seconds = unixSeconds + slot.offset;
        const int64_t days = FloorDivide(seconds, 86400);
        const int64_t inDay = seconds - days * 86400;
        int64_t year = 0;
        unsigned month = 0;
        unsigned day = 0;
        CivilFromDays(days, &year, &month, &day);
        *local = std::tm{};
        local->tm_year = static_cast<int>(year - 1900);
        local->tm_mon = static_cast<int>(month) - 1;
        local->tm_mday = static_cast<int>(day);
        local->tm_hour = static_cast<int>(inDay / 3600);
        local->tm_min = static_cast<int>(inDay / 60 % 60);
        local->tm_sec = static_cast<int>(inDay % 60);
        local->tm_isdst = -1;
        return true;
    }

  private:
    static constexpr unsigned kSlots = 64;
    static constexpr size_t kZoneRoom = 128;
    struct SMinute {
        bool used = false;
        uint64_t key = 0;
        int64_t start = 0;
    };
    struct SHour {
        bool used = false;
        bool usable = false;
        int64_t hour = 0;
        int64_t offset = 0;
    };

    static bool AskLocalTime(int64_t unixSeconds, std::tm* local) {
        int64_t fileTime = 0;
        return UnixTimeToFileTime(unixSeconds, &fileTime) &&
               vek::platform::FileTimeToLocalTime(fileTime, local);
    }

    // Local time minus UTC at that instant, in seconds, as the system says.
    static bool OffsetAt(int64_t unixSeconds, int64_t* offset) {
        std::tm local{};
        if (!AskLocalTime(unixSeconds, &local) || local.tm_mon < 0 || local.tm_mon > 11 ||
            local.tm_mday < 1 || local.tm_mday > 31) {
            return false;
        }
        const int64_t days =
            DaysFromCivil(int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon) + 1,
                          static_cast<unsigned>(local.tm_mday));
        *offset =
            days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec - unixSeconds;
        return true;
    }

    // The fields as given, before any normalisation: the same fields always give the same time.
    static uint64_t MinuteKey(const std::tm& t) {
        auto field = [](int value) { return static_cast<uint64_t>(static_cast<uint8_t>(value)); };
        return (static_cast<uint64_t>(static_cast<uint32_t>(t.tm_year)) << 40) |
               (field(t.tm_mon) << 32) | (field(t.tm_mday) << 24) | (field(t.tm_hour) << 16) |
               (field(t.tm_min) << 8) | field(t.tm_isdst);
    }

    // Whether TZ still says what it said when the cache was filled; the cache is emptied when
    // it does not. A TZ too long to keep is never cached.
  public:
    void Hold() { ++m_holds; }
    void Unhold() { --m_holds; }

  private:
    bool ZoneUnchanged() {
        if (m_holds > 0 && m_known) {
            return true;
        }
        const char* zone = std::getenv("TZ");
        if (m_known && zone == m_zonePointer &&
            (zone == nullptr || std::strncmp(zone, m_zone, kZoneRoom) == 0)) {
            return true;
        }
        size_t length = zone != nullptr ? std::strlen(zone) : 0;
        if (length >= kZoneRoom) {
            m_known = false;
            return false;
        }
        for (SMinute& slot : m_minutes) {
            slot.used = false;
        }
        for (SHour& slot : m_hours) {
            slot.used = false;
        }
        m_known = true;
        m_zonePointer = zone;
        std::memset(m_zone, 0, sizeof(m_zone));
        if (zone != nullptr) {
            std::memcpy(m_zone, zone, length);
        }
        return true;
    }

    SMinute m_minutes[kSlots];
    SHour m_hours[kSlots];
    unsigned m_holds = 0;
    bool m_known = false;
    // Where TZ's value was, and a copy of it: a value changed in place is noticed too.
    const char* m_zonePointer = nullptr;
    char m_zone[kZoneRoom] = {};
};

CZoneCache& ZoneCache() {
    static thread_local CZoneCache cache;
    return cache;
}

int64_t MakeTimeCached(std::tm* local) {
    return ZoneCache().MakeTime(local);
}

}  // namespace

int64_t DosTimeToUnixTime(uint32_t dos) {
    std::tm local{};
    local.tm_sec = static_cast<int>((dos & 0x1F) * 2);
    unsigned minutes = (dos >> 5) & 0x3F;
    local.tm_min = static_cast<int>(minutes > 59 ? 59 : minutes);
    local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    local.tm_year = static_cast<int>(dos >> 25) + 1980 - 1900;
    local.tm_isdst = -1;
    return Checked(MakeTimeCached(&local));
}

int64_t FileTimeToUnixTime(int64_t fileTime) {
    if (fileTime < 0) {
        return 0;
    }
    int64_t unixSeconds = fileTime / kUnitsPerSecond - kEpochDifference;
    if (Checked(unixSeconds) == 0) {
        return 0;
    }
    std::tm local{};
    if (!vek::platform::FileTimeToLocalTime(fileTime, &local)) {
        return 0;
    }
    return Checked(MakeTimeCached(&local));
}

bool UnixTimeToFileTime(int64_t unixSeconds, int64_t* fileTime) {
    constexpr int64_t kLatest =
        std::numeric_limits<int64_t>::max() / kUnitsPerSecond - kEpochDifference;
    if (unixSeconds < -kEpochDifference || unixSeconds > kLatest) {
        return false;
    }
    *fileTime = (unixSeconds + kEpochDifference) * kUnitsPerSecond;
    return true;
}

bool UnixTimeToLocalTime(int64_t unixSeconds, std::tm* local) {
    int64_t fileTime = 0;
    if (!UnixTimeToFileTime(unixSeconds, &fileTime)) {
        return false;
    }
    return ZoneCache().LocalTime(unixSeconds, local);
}

CVekTimeZoneHold::CVekTimeZoneHold() {
    ZoneCache().Hold();
}

CVekTimeZoneHold::~CVekTimeZoneHold() {
    ZoneCache().Unhold();
}
