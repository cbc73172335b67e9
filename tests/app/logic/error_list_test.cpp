// The error reports of an extraction: the mailbox between the worker and the dialog, the line
// each report becomes, and the colour tags that line is shown with.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/logic/color_tags.h"
#include "app/logic/error_slot.h"

namespace {

using Clock = std::chrono::steady_clock;

// Timed on the steady clock, so a change to the wall clock can neither cut short nor stretch the
// 20-second guard or the lower bounds on how long Fill waits.
long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The worker fills 30 reports back to back while this thread takes them; because a full slot makes
// Fill wait instead of overwriting, every one of codes 100 to 129 must arrive, in order, and none
// may be refused.
TEST(ErrorSlot, EveryReportReachesTheDialogThreadInOrder) {
    ErrorSlot slot;
    constexpr unsigned kReports = 30;
    std::atomic<unsigned> accepted{0};
    std::thread worker([&] {
        for (unsigned i = 0; i < kReports; ++i) {
            if (slot.Fill(100 + i, L"entry " + std::to_wstring(i), L"detail")) {
                ++accepted;
            }
        }
    });
    // The dialog side empties the slot between its waits, as the job loop does.
    std::vector<unsigned> codes;
    std::vector<std::wstring> names;
    Clock::time_point start = Clock::now();
    // The 20-second bound only keeps a slot that loses reports from hanging the test; normally the
    // loop ends once the 30th report is taken.
    while (codes.size() < kReports && MillisecondsSince(start) < 20000) {
        unsigned code = 0;
        std::wstring name;
        std::wstring detail;
        if (slot.Take(&code, &name, &detail)) {
            codes.push_back(code);
            names.push_back(name);
            EXPECT_EQ(detail, L"detail");
        } else {
            // A 3 ms pause between empty takes is far below the roughly one-second wait Fill
            // allows, so the worker is never refused.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    // Joined before reading accepted, so the worker's last Fill and increment are finished and
    // seen.
    worker.join();
    EXPECT_EQ(accepted.load(), kReports);
    ASSERT_EQ(codes.size(), kReports);
    for (unsigned i = 0; i < kReports; ++i) {
        EXPECT_EQ(codes[i], 100 + i);
        EXPECT_EQ(names[i], L"entry " + std::to_wstring(i));
    }
    unsigned code = 0;
    std::wstring name;
    std::wstring detail;
    // With every report taken the slot is empty again, and Take reports that by returning false.
    EXPECT_FALSE(slot.Take(&code, &name, &detail));
}

TEST(ErrorSlot, AFullSlotIsWaitedForAboutASecondThenTheReportIsDropped) {
    ErrorSlot slot;
    ASSERT_TRUE(slot.Fill(24, L"first", L""));

    Clock::time_point start = Clock::now();
    // Nobody takes the first report, so this Fill waits out its whole wait, at least 1000 ms, and
    // then drops its report.
    EXPECT_FALSE(slot.Fill(25, L"dropped", L""));
    EXPECT_GE(MillisecondsSince(start), 1000);

    // A dialog that empties the slot within the wait lets the report through.
    std::thread dialog([&slot] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        unsigned code = 0;
        std::wstring name;
        std::wstring detail;
        slot.Take(&code, &name, &detail);
        EXPECT_EQ(name, L"first");
    });
    start = Clock::now();
    EXPECT_TRUE(slot.Fill(49, L"late", L"why"));
    // The dialog thread starts its 300 ms sleep before start is read, so the measured wait can be
    // a little under 300; 250 leaves that slack.
    EXPECT_GE(MillisecondsSince(start), 250);
    dialog.join();

    unsigned code = 0;
    std::wstring name;
    std::wstring detail;
    // The late report went into the slot the dialog emptied, with all three fields intact.
    ASSERT_TRUE(slot.Take(&code, &name, &detail));
    EXPECT_EQ(code, 49u);
    EXPECT_EQ(name, L"late");
    EXPECT_EQ(detail, L"why");
}

// Two formats count as equal when bold, the colour-set flag and the colour all agree.
bool SameFormat(const SColorTagState& a, const SColorTagState& b) {
    return a.bold == b.bold && a.colorSet == b.colorSet && a.color == b.color;
}

// The codes map r to 0x0000FF and b to 0xFF0000, so red lives in the low byte of these colours.
SColorTagState Colored(uint32_t color, bool bold = false) {
    SColorTagState state;
    state.bold = bold;
    state.colorSet = true;
    state.color = color;
    return state;
}

void ExpectRuns(const std::vector<SColorTagRun>& runs, const std::vector<SColorTagRun>& expected,
                const std::wstring& what) {
    // Asserted first so the indexed loop below never runs past either vector; what labels each
    // failure.
    ASSERT_EQ(runs.size(), expected.size()) << what;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, expected[i].text) << what << " run " << i;
        EXPECT_TRUE(SameFormat(runs[i].format, expected[i].format)) << what << " run " << i;
    }
}

TEST(ColorTags, AnErrorLineShowsItsReasonInRed) {
    // Code 24 has a reason text, while 66 has none and is shown as its hex value, 0x42; either way
    // the reason sits between @@r and @@k.
    EXPECT_EQ(FormatErrorLine(L"a\\b.txt", 24), L"에러 발생: a\\b.txt(@@rCRC 에러@@k)");
    EXPECT_EQ(FormatErrorLine(L"c", 66), L"에러 발생: c(@@r(0x42)@@k)");

    SColorTagState state;
    // Three runs: the plain prefix, the red reason, and the closing bracket in black with colorSet
    // true, because @@k sets black explicitly rather than going back to no colour.
    ExpectRuns(ParseColorTags(FormatErrorLine(L"a.txt", 32), &state),
               {{L"에러 발생: a.txt(", SColorTagState{}},
                {L"잘못된 암호", Colored(0x0000FF)},
                {L")", Colored(0x000000)}},
               L"error line");

    // A name from a hostile archive cannot colour, hide or fake parts of its line.
    state = SColorTagState{};
    ExpectRuns(ParseColorTags(FormatErrorLine(L"x@@wy@@@z", 24), &state),
               {{L"에러 발생: x@\u200B@wy@\u200B@\u200B@z(", SColorTagState{}},
                {L"CRC 에러", Colored(0x0000FF)},
                {L")", Colored(0x000000)}},
               L"hostile name");
}

TEST(ColorTags, TagGrammar) {
    const SColorTagState plain;
    SColorTagState bold;
    bold.bold = true;
    struct Case {
        std::wstring text;
        std::vector<SColorTagRun> runs;
    };
    // Runs are cut at every tag even when the format does not change, as the three plain runs of
    // "a@@zb@@Rc" show; a tag with no text after it yields no run at all.
    const Case cases[] = {
        {L"@@<bold@@>plain", {{L"bold", bold}, {L"plain", plain}}},
        {L"@@bB@@gG@@kK@@rR@@wW",
         {{L"B", Colored(0xFF0000)},
          {L"G", Colored(0x00FF00)},
          {L"K", Colored(0x000000)},
          {L"R", Colored(0x0000FF)},
          {L"W", Colored(0xFFFFFF)}}},
        // Unknown codes, upper case too, vanish; the text around them keeps its format.
        {L"a@@zb@@Rc", {{L"a", plain}, {L"b", plain}, {L"c", plain}}},
        {L"end@@", {{L"end@@", plain}}},  // no code after the at-signs: literal
        {L"one @ sign", {{L"one @ sign", plain}}},
        {L"@@@x", {{L"x", plain}}},  // the third '@' is the code
        {L"@@r", {}},
        {L"", {}},
    };
    // Each case starts from a fresh state, because formatting left open by one text carries over
    // into the next.
    for (const Case& c : cases) {
        SColorTagState state;
        ExpectRuns(ParseColorTags(c.text, &state), c.runs, c.text);
    }
}

TEST(ColorTags, FormattingCarriesOverToTheNextText) {
    SColorTagState state;
    // Leaves bold and red open in the state.
    ParseColorTags(L"@@<@@rred", &state);
    ExpectRuns(ParseColorTags(L"still@@>", &state), {{L"still", Colored(0x0000FF, true)}},
               L"second call");
    // @@> closed only the bold; the red set by the first call stays on for whatever text comes
    // next.
    EXPECT_TRUE(SameFormat(state, Colored(0x0000FF)));
}

}  // namespace
