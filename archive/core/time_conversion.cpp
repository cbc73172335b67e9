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

// The C library's mktime asks the system for the time zone on every call (glibc looks at the
// zone file each time when TZ is not set: a file system call per entry of a 100,000-entry
// listing). Times of one archive fall into few minutes, so each thread keeps the last minutes
// it converted; a minute's seconds are added to its start, which is exact as long as the
// minute holds no change of offset, and offsets change only on whole minutes. A change of TZ
// empties the cache.
class CMinuteCache {
  public:
    int64_t Convert(std::tm* local) {
        // Seconds past 59 roll into the next minute: left to mktime itself.
        if (local->tm_sec < 0 || local->tm_sec > 59 || !ZoneUnchanged()) {
            return vek::platform::MakeTime64(local);
        }
        uint64_t key = KeyOf(*local);
        Slot& slot = m_slots[key % kSlots];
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

  private:
    static constexpr unsigned kSlots = 64;
    static constexpr size_t kZoneRoom = 128;
    struct Slot {
        bool used = false;
        uint64_t key = 0;
        int64_t start = 0;
    };

    // The fields as given, before any normalisation: the same fields always give the same time.
    static uint64_t KeyOf(const std::tm& t) {
        auto field = [](int value) { return static_cast<uint64_t>(static_cast<uint8_t>(value)); };
        return (static_cast<uint64_t>(static_cast<uint32_t>(t.tm_year)) << 40) |
               (field(t.tm_mon) << 32) | (field(t.tm_mday) << 24) | (field(t.tm_hour) << 16) |
               (field(t.tm_min) << 8) | field(t.tm_isdst);
    }

    // Whether TZ still says what it said when the cache was filled; the cache is emptied when
    // it does not. A TZ too long to keep is never cached.
    bool ZoneUnchanged() {
        const char* zone = std::getenv("TZ");
        bool set = zone != nullptr;
        size_t length = set ? std::strlen(zone) : 0;
        if (length >= kZoneRoom) {
            m_known = false;
            return false;
        }
        if (m_known && set == m_zoneSet && length == m_zoneLength &&
            std::memcmp(zone, m_zone, length) == 0) {
            return true;
        }
        for (Slot& slot : m_slots) {
            slot.used = false;
        }
        m_known = true;
        m_zoneSet = set;
        m_zoneLength = length;
        if (set) {
            std::memcpy(m_zone, zone, length);
        }
        return true;
    }

    Slot m_slots[kSlots];
    bool m_known = false;
    bool m_zoneSet = false;
    size_t m_zoneLength = 0;
    char m_zone[kZoneRoom] = {};
};

int64_t MakeTimeCached(std::tm* local) {
    static thread_local CMinuteCache cache;
    return cache.Convert(local);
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
