// The numbers of the progress display.
#include <gtest/gtest.h>

#include "app/logic/progress_meter.h"

namespace {

// Compute takes done amounts in the order packed, then unpacked. Here 250 of the entry's 500
// unpacked is 50%, and 250 of the job's 1000 is 25%. The current time is 11500 - 10000 = 1500 ms,
// shown as whole seconds.
TEST(ProgressMeter, PercentagesAndTimeEstimate) {
    CProgressMeter meter;
    // Sizes come packed first, then unpacked. The last argument is the tick the job's clock starts
    // from.
    meter.StartJob(600, 1000, 10000);
    meter.StartEntry(300, 500, 10000);
    SProgressDisplay display = meter.Compute(150, 250, 11500);
    EXPECT_EQ(display.currentPercent, 50);
    EXPECT_EQ(display.currentPercentText, L"50 %");
    EXPECT_EQ(display.totalPercent, 25);
    EXPECT_EQ(display.totalPercentText, L"25 %");
    EXPECT_EQ(display.currentTimeText, L"00:00:01");
    // 1500 ms for 250 per mille: 6 seconds for the whole job.
    EXPECT_EQ(display.timeText, L"00:00:01 / 00:00:06");

    // A finished entry counts in full: 500 of 1000 is 50% of the job.
    display = meter.ComputeFinished(12000);
    EXPECT_EQ(display.currentPercent, 100);
    EXPECT_EQ(display.totalPercent, 50);
    // FinishEntry carries the finished entry's size into the job's done amount, which the next
    // entry's total builds on.
    meter.FinishEntry();

    // The second entry starts its own clock; the job's clock runs on.
    meter.StartEntry(300, 500, 14000);
    // The entry shows 100/500 = 20%. The job shows (500 + 100)/1000 = 60%. The job clock reads
    // 16000 - 10000 = 6000 ms, and at 60% the estimate is 10000 ms.
    display = meter.Compute(0, 100, 16000);
    EXPECT_EQ(display.currentPercent, 20);
    EXPECT_EQ(display.totalPercent, 60);
    EXPECT_EQ(display.currentTimeText, L"00:00:02");
    EXPECT_EQ(display.timeText, L"00:00:06 / 00:00:10");
}

// When the unpacked size is unknown, the packed sizes drive both percentages. The unpacked done
// value, 123456, is then ignored: 400/1000 = 40% and 400/2000 = 20%.
TEST(ProgressMeter, UnknownSizesFallBackToPackedSizes) {
    CProgressMeter meter;
    meter.StartJob(2000, kProgressUnknown, 0);
    meter.StartEntry(1000, kProgressUnknown, 0);
    SProgressDisplay display = meter.Compute(400, 123456, 1000);
    EXPECT_EQ(display.currentPercent, 40);
    EXPECT_EQ(display.totalPercent, 20);
    meter.FinishEntry();
    meter.StartEntry(1000, kProgressUnknown, 1000);
    // 1000 packed finished plus 500 packed done is 1500 of 2000, which is 75%.
    EXPECT_EQ(meter.Compute(500, 0, 2000).totalPercent, 75);
}

TEST(ProgressMeter, HugeSizesNeitherOverflowNorWrap) {
    constexpr int64_t kHuge = int64_t{1} << 62;
    CProgressMeter meter;
    meter.StartJob(INT64_MAX, INT64_MAX, 0);  // two entries of 2^62, summed with saturation
    meter.StartEntry(kHuge, kHuge, 0);
    // 2^61 of the entry's 2^62 is 50%. Against a job of INT64_MAX it is 25%.
    SProgressDisplay display = meter.Compute(kHuge / 2, kHuge / 2, 1000);
    EXPECT_EQ(display.currentPercent, 50);
    EXPECT_EQ(display.totalPercent, 25);
    meter.FinishEntry();
    meter.StartEntry(kHuge, kHuge, 1000);
    // 2^62 finished plus 2^62 done would be 2^63, one past INT64_MAX. Saturating gives INT64_MAX,
    // which is 100% rather than a wrapped negative.
    display = meter.Compute(kHuge, kHuge, 2000);
    EXPECT_EQ(display.currentPercent, 100);
    EXPECT_EQ(display.totalPercent, 100);
    meter.FinishEntry();
    // Sizes of 2^63 and more arrive as negative values: unknown, never a divisor.
    meter.StartJob(INT64_MIN, -5, 0);
    meter.StartEntry(INT64_MIN + 1, -2, 0);
    display = meter.Compute(INT64_MAX, INT64_MAX, 1000);
    EXPECT_EQ(display.currentPercent, 0);
    EXPECT_EQ(display.totalPercent, 0);
}

// A job of zero bytes shows 0%, never a division by zero. With nothing done there is nothing to
// scale the estimate from, so it reads 00:00:00.
TEST(ProgressMeter, EmptyAndUnknownTotalsNeverDivideByZero) {
    CProgressMeter meter;
    meter.StartJob(0, 0, 0);  // only zero-length files
    meter.StartEntry(0, 0, 0);
    SProgressDisplay display = meter.ComputeFinished(5000);
    EXPECT_EQ(display.currentPercent, 0);
    EXPECT_EQ(display.totalPercent, 0);
    EXPECT_EQ(display.timeText, L"00:00:05 / 00:00:00");

    // An unknown job total with an entry of zero bytes also stays at 0%, even when done amounts
    // arrive.
    meter.StartJob(kProgressUnknown, kProgressUnknown, 0);
    meter.StartEntry(0, kProgressUnknown, 0);
    display = meter.Compute(10, 10, 100);
    EXPECT_EQ(display.currentPercent, 0);
    EXPECT_EQ(display.totalPercent, 0);
}

// TakeUpdateTurn answers true once at least 200 ms have passed since the start or the last granted
// turn. For example, 1200 - 1000 = 200 is due, but 1399 - 1200 = 199 is not.
TEST(ProgressMeter, UpdatesAreDueEvery200Milliseconds) {
    CProgressMeter meter;
    meter.StartJob(1, 1, 1000);
    EXPECT_FALSE(meter.TakeUpdateTurn(1199));
    EXPECT_TRUE(meter.TakeUpdateTurn(1200));
    EXPECT_FALSE(meter.TakeUpdateTurn(1399));
    EXPECT_TRUE(meter.TakeUpdateTurn(1450));

    // The millisecond tick wraps after about 49 days.
    meter.StartJob(1, 1, 0xFFFFFFA0u);
    EXPECT_FALSE(meter.TakeUpdateTurn(0x10u));  // 112 ms later
    EXPECT_TRUE(meter.TakeUpdateTurn(0x80u));   // 224 ms later
    // The elapsed time uses the wrapped 32-bit difference of 224 ms, not a figure near 49 days.
    EXPECT_EQ(meter.Compute(0, 0, 0x80u).timeText, L"00:00:00 / 00:00:00");
}

// FormatElapsed truncates milliseconds to whole seconds. For example, 3723000 ms is 1 h 2 min 3 s.
TEST(ProgressMeter, ElapsedTimeText) {
    EXPECT_EQ(FormatElapsed(0), L"00:00:00");
    EXPECT_EQ(FormatElapsed(999), L"00:00:00");
    EXPECT_EQ(FormatElapsed(3723000), L"01:02:03");
    EXPECT_EQ(FormatElapsed(90000000), L"25:00:00");  // hours run past a day
}

}  // namespace
