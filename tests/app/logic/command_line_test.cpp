// The main program's command line: how it is cut into tokens, and what the walk over them asks
// of the program around it (recorded by a fake host; the real host is the archive list).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/logic/command_line.h"

namespace {

TEST(SplitCommandLine, Tokens) {
    struct Case {
        const wchar_t* text;
        int count;
        std::vector<std::wstring> tokens;
    };
    const Case cases[] = {
        {nullptr, 0, {}},
        {L"", 0, {}},
        {L"   ", 1, {L""}},  // blanks only: one empty token
        {L"\t\r\n ", 1, {L""}},
        {L"a", 1, {L"a"}},
        {L"  a  b  ", 2, {L"a", L"b"}},
        {L"a\tb\nc\rd", 4, {L"a", L"b", L"c", L"d"}},
        {L"\"C:\\a b\\x.zip\"", 1, {L"C:\\a b\\x.zip"}},
        {L"\"a b\"c", 2, {L"a b", L"c"}},  // a quoted token ends at its quote
        {L"a\"b c", 2, {L"a\"b", L"c"}},   // inside a plain token a quote is a character
        {L"\"\" x", 2, {L"", L"x"}},
        {L"\"F:\\\" \"C:\\a.zip\" ", 2, {L"F:\\", L"C:\\a.zip"}},  // no escapes
        {L"/x /d \"D:\\out\" \"C:\\a.zip\" ", 4, {L"/x", L"/d", L"D:\\out", L"C:\\a.zip"}},
        {L"\"abc", -1, {}},
        {L"a b \"c d", -1, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> tokens = {L"left over"};
        EXPECT_EQ(SplitCommandLine(c.text, &tokens), c.count) << (c.text ? c.text : L"(null)");
        EXPECT_EQ(tokens, c.tokens) << (c.text ? c.text : L"(null)");
    }
}

// Records every request as one line; archives in failingOpens do not open, and extractions
// answer from extractResults (1 when it runs dry).
class CRecordingHost : public ICommandLineHost {
  public:
    void ShowMainWindow() override { events.push_back(L"show"); }
    int OpenArchive(const std::wstring& path, int listEntries) override {
        events.push_back(L"open " + path + L" " + std::to_wstring(listEntries));
        return failingOpens.count(path) != 0 ? 0 : 1;
    }
    int ExtractArchive(int detached, int automaticTarget, int explicitTarget,
                       const std::wstring& target) override {
        events.push_back(L"extract " + std::to_wstring(detached) + L" " +
                         std::to_wstring(automaticTarget) + L" " + std::to_wstring(explicitTarget) +
                         L" " + target);
        if (extractResults.empty()) {
            return 1;
        }
        int result = extractResults.front();
        extractResults.pop_front();
        return result;
    }
    bool ReadParameterFile(const std::wstring& path, std::vector<uint8_t>* content) override {
        events.push_back(L"read " + path);
        auto found = files.find(path);
        if (found == files.end()) {
            return false;
        }
        *content = found->second;
        return true;
    }
    void ShowMessage(const std::wstring& text) override { events.push_back(L"message " + text); }
    void PostCloseRequest() override { events.push_back(L"close"); }
    void Trace(const std::wstring& text) override { events.push_back(L"trace " + text); }

    std::wstring Joined() const {
        std::wstring joined;
        for (const std::wstring& event : events) {
            joined += (joined.empty() ? L"" : L" | ") + event;
        }
        return joined;
    }

    std::vector<std::wstring> events;
    std::set<std::wstring> failingOpens;
    std::deque<int> extractResults;
    std::map<std::wstring, std::vector<uint8_t>> files;
};

// A parameter file as the shell extension writes it: UTF-16LE, no signature, no terminator.
std::vector<uint8_t> Utf16Le(const std::wstring& text, bool signature = false) {
    std::vector<uint8_t> bytes;
    if (signature) {
        bytes = {0xFF, 0xFE};
    }
    for (wchar_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    }
    return bytes;
}

TEST(ParseCommandLine, Walk) {
    struct Case {
        const wchar_t* text;
        std::set<std::wstring> failingOpens;
        std::deque<int> extractResults;
        const wchar_t* events;
    };
    const Case cases[] = {
        {L"", {}, {}, L""},
        {L"/x \"C:\\a.zip", {}, {}, L""},  // malformed: nothing happens
        {L"\"C:\\a b\\x.zip\"", {}, {}, L"show | open C:\\a b\\x.zip 1"},
        {L"/x", {}, {}, L"show | open /x 1"},  // one token is a path
        {L"/regdefault", {}, {}, L"show | open /regdefault 1"},
        {L"\"C:\\a.zip\" \"C:\\b.zip\"", {}, {}, L"open C:\\a.zip 1 | open C:\\b.zip 1"},
        {L"/x \"C:\\a.zip\"", {}, {0}, L"open C:\\a.zip 0 | extract 1 0 0  | close"},
        {L"/x /d \"D:\\out\" \"C:\\a.zip\" \"C:\\b.zip\" ",
         {},
         {},
         L"open C:\\a.zip 0 | extract 1 0 1 D:\\out | open C:\\b.zip 0 | extract 1 0 1 D:\\out"
         L" | close"},
        // A failed extraction ends the walk; the program still closes.
        {L"/x /d \"D:\\out\" \"C:\\a.zip\" \"C:\\b.zip\" ",
         {},
         {0},
         L"open C:\\a.zip 0 | extract 1 0 1 D:\\out | close"},
        // An archive that does not open is skipped.
        {L"/x /d D:\\out C:\\bad.zip C:\\b.zip",
         {L"C:\\bad.zip"},
         {},
         L"open C:\\bad.zip 0 | open C:\\b.zip 0 | extract 1 0 1 D:\\out | close"},
        {L"/x /autodest \"F:\\\" \"C:\\a.zip\" ",
         {},
         {},
         L"open C:\\a.zip 0 | extract 1 1 0 F:\\ | close"},
        {L"/x /filenamedest \"C:\\in\\a.zip\" ",
         {},
         {},
         L"open C:\\in\\a.zip 0 | extract 1 0 1 C:\\in\\a | close"},
        {L"/x /d \"D:\\out\" /filenamedest \"C:\\a.zip\" \"C:\\b.tar.gz\" ",
         {},
         {},
         L"open C:\\a.zip 0 | extract 1 0 1 D:\\out\\a | open C:\\b.tar.gz 0"
         L" | extract 1 0 1 D:\\out\\b.tar | close"},
        // Switches only act on the archives after them; the token after /d is taken whatever
        // it looks like.
        {L"C:\\a.zip /x C:\\b.zip /d /x",
         {},
         {},
         L"open C:\\a.zip 1 | open C:\\b.zip 0 | extract 1 0 0  | close"},
        {L"/x C:\\a.zip /d", {}, {}, L"open C:\\a.zip 0 | extract 1 0 0  | close"},
        // Case matters: /X is no switch; other switches are traced and ignored.
        {L"/X /q /regdefault \"C:\\a.zip\"",
         {},
         {},
         L"trace sParam:/X | trace sParam:/q | open C:\\a.zip 1"},
        {L"/fileparam \"C:\\missing.txt\" C:\\a.zip",
         {},
         {},
         L"trace fileparam: C:\\missing.txt | read C:\\missing.txt"
         L" | message 파일을 열 수 없습니다. \r\nC:\\missing.txt"},
    };
    for (const Case& c : cases) {
        CRecordingHost host;
        host.failingOpens = c.failingOpens;
        host.extractResults = c.extractResults;
        ParseCommandLine(c.text, &host);
        EXPECT_EQ(host.Joined(), c.events) << c.text;
    }
}

TEST(ParseCommandLine, ParameterFileHoldsTheRealCommandLine) {
    const std::wstring content = L"/x /d \"D:\\출력\" \"C:\\압축.zip\" ";
    const std::wstring expected =
        L"trace fileparam: T.txt | read T.txt | open C:\\압축.zip 0 | extract 1 0 1 D:\\출력"
        L" | close";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> terminated = Utf16Le(content);
    for (uint8_t b : std::initializer_list<uint8_t>{0, 0, 'x', 0, 'y'}) {
        terminated.push_back(b);  // the text ends at the first zero character
    }
    const Case cases[] = {
        {"as the extension writes it", Utf16Le(content)},
        {"with a byte-order mark", Utf16Le(content, true)},
        {"with a terminator and bytes after it", terminated},
    };
    for (const Case& c : cases) {
        CRecordingHost host;
        host.files[L"T.txt"] = c.bytes;
        // Tokens after the file name are not interpreted, and the outer pass posts no close.
        ParseCommandLine(L"/x /fileparam T.txt C:\\ignored.zip", &host);
        EXPECT_EQ(host.Joined(), expected) << c.what;
    }
}

TEST(ParseCommandLine, ParameterFilesNamingEachOtherEnd) {
    CRecordingHost host;
    host.files[L"self"] = Utf16Le(L"/fileparam self");
    ParseCommandLine(L"/fileparam self", &host);
    size_t reads = 0;
    for (const std::wstring& event : host.events) {
        reads += event.rfind(L"read ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(event.rfind(L"open", 0), std::wstring::npos);
    }
    EXPECT_GE(reads, 2u);
    EXPECT_LE(reads, 16u);

    CRecordingHost chain;
    chain.files[L"a"] = Utf16Le(L"/fileparam b");
    chain.files[L"b"] = Utf16Le(L"/x /fileparam a");
    ParseCommandLine(L"/fileparam a", &chain);
    EXPECT_LE(chain.events.size(), 64u);
    EXPECT_EQ(chain.events.back().rfind(L"trace", 0), 0u);
}

}  // namespace
