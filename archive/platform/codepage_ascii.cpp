// Whether a code page keeps ASCII as it is, asked of the system's conversions once per code page.
#include <iterator>
#include <mutex>
#include <string>

#include "archive/platform/codepage.h"
#include "archive/platform/codepage_full.h"

namespace vek::platform {

// Asked once per code page: opening a converter for every name of a 100,000-entry archive, or
// for every path a file operation touches, costs more than all the rest of the conversion.
bool MapsAsciiToItself(int codePage) {
    struct SKnown {
        int codePage;
        bool itself;
    };
    // The thread's last answer first: callers ask about the same code page name after name.
    thread_local int lastCodePage = -1;
    thread_local bool lastItself = false;
    if (codePage == lastCodePage) {
        return lastItself;
    }
    static std::mutex lock;
    static SKnown known[16];
    static size_t count = 0;
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < count; ++i) {
        if (known[i].codePage == codePage) {
            lastCodePage = codePage;
            lastItself = known[i].itself;
            return lastItself;
        }
    }
    char bytes[127];
    wchar_t wide[127];
    for (int c = 1; c < 128; ++c) {
        bytes[c - 1] = static_cast<char>(c);
        wide[c - 1] = static_cast<wchar_t>(c);
    }
    std::wstring decoded;
    std::string encoded;
    bool itself = FullMultiByteToWide(codePage, bytes, sizeof(bytes), decoded) &&
                  decoded == std::wstring(wide, std::size(wide)) &&
                  FullWideToMultiByte(codePage, wide, std::size(wide), encoded) &&
                  encoded == std::string(bytes, sizeof(bytes));
    if (count < std::size(known)) {
        known[count++] = {codePage, itself};
    }
    lastCodePage = codePage;
    lastItself = itself;
    return itself;
}

}  // namespace vek::platform
