// The list's date column: an entry's modification time as local time, in the user's locale.
#pragma once

#include <cstdint>
#include <string>

// "%Y-%m-%d %p %I:%M" by the runtime's wide time formatting under the current C locale (the
// program sets the user's default at start-up, so a Korean user reads "2009-11-27 오후 02:50").
// Empty for time 0 (unknown) and for a time the runtime cannot express as local time.
std::wstring FormatEntryDate(int64_t unixSeconds);
