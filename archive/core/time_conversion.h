// Entry times: signed Unix seconds (UTC), 0 meaning unknown.
#pragma once

#include <cstdint>
#include <ctime>

// The latest entry time the library keeps: 3000-12-30 23:59:59 UTC, which every platform can
// still convert through local time and stamp (Windows' 64-bit mktime ends with the year 3000).
constexpr int64_t VEK_LATEST_UNIX_TIME = 32535129599LL;

// An MS-DOS date and time (time in the low 16 bits, date in the high 16 bits), read as local
// time. 0 when the platform cannot convert it.
int64_t DosTimeToUnixTime(uint32_t dos);

// A UTC file time (100-nanosecond units since 1601-01-01), taken through the local time of the
// current time zone. Times before 1970 or after VEK_LATEST_UNIX_TIME, and values of 2^63 or
// more (negative here), are unknown: 0, the same on every platform.
int64_t FileTimeToUnixTime(int64_t fileTime);

// Unix seconds as a file time; false when the file time would be negative or pass 64 bits.
bool UnixTimeToFileTime(int64_t unixSeconds, int64_t* fileTime);

// The local calendar time of Unix seconds in the current time zone, as the platform's local-time
// conversion of the file time gives it (year to second; tm_isdst -1). false where the time has
// no file time or the platform cannot convert it.
bool UnixTimeToLocalTime(int64_t unixSeconds, std::tm* local);

// While one is alive on a thread, the local-time conversions above take the time zone as it was
// when the first began, without looking at TZ again: the times of one listing are converted in
// one zone, and asking for it costs more than a conversion from the cache. Outside of one, every
// conversion notices a change of TZ.
class CVekTimeZoneHold {
  public:
    CVekTimeZoneHold();
    ~CVekTimeZoneHold();
    CVekTimeZoneHold(const CVekTimeZoneHold&) = delete;
    CVekTimeZoneHold& operator=(const CVekTimeZoneHold&) = delete;
};
