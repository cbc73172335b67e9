#include "app/logic/date_format.h"

#include <ctime>
#include <cwchar>

namespace {

// Local time of t; false where the runtime has none for it (the Windows runtime refuses times
// before 1970 and after 3000, which entries of damaged or hostile archives may carry).
bool ToLocalTime(int64_t t, std::tm* out) {
#ifdef _WIN32
    __time64_t value = t;
    return _localtime64_s(out, &value) == 0;
#else
    std::time_t value = static_cast<std::time_t>(t);
    return localtime_r(&value, out) != nullptr;
#endif
}

}  // namespace

std::wstring FormatEntryDate(int64_t unixSeconds) {
    if (unixSeconds == 0) {
        return std::wstring();
    }
    std::tm local = {};
    if (!ToLocalTime(unixSeconds, &local)) {
        return std::wstring();
    }
    wchar_t text[128];
    size_t length =
        std::wcsftime(text, sizeof(text) / sizeof(text[0]), L"%Y-%m-%d %p %I:%M", &local);
    return std::wstring(text, length);
}
