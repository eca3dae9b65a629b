/*
 * Builds a FrameCap from each text in a table and checks the frame period it yields and the exact
 * message, if any, written to standard error.
 */
#include <chrono>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/frame_cap.h"
#include "support/std_capture.h"

namespace {

TEST(FrameCapTest, WholeRatesFromOneToAThousandCapTheDrawingOthersAreReportedAndIgnored)
{
    struct Case {
        std::string text;
        long long period_ns; // 0: no cap
        bool reported;
    };
    // Periods are whole nanoseconds, rounded down: 1,000,000,000 / 60 = 16,666,666.67 is expected
    // as 16,666,666. Empty text means no cap and no message, while "0" is reported.
    const Case cases[] = {
        {"", 0, false},
        {"60", 16'666'666, false},
        {"30", 33'333'333, false},
        {"1", 1'000'000'000, false},
        {"1000", 1'000'000, false},
        {"0", 0, true},
        {"1001", 0, true},
        {"-5", 0, true},
        {"60.5", 0, true},
        {"sixty", 0, true},
        {" 60", 0, true},
        {"99999999999", 0, true},
    };
    for (const Case& c : cases) {
        // The capture must begin before the constructor runs, because the message is expected
        // during construction.
        StdCapture err(STDERR_FILENO);
        const FrameCap cap(c.text);
        const std::string said = err.finish();
        EXPECT_EQ(cap.is_on(), c.period_ns > 0) << '"' << c.text << '"';
        EXPECT_EQ(cap.frame_period().count(), c.period_ns) << '"' << c.text << '"';
        if (c.reported) {
            EXPECT_EQ(said,
                      "ZYNDRA_MAX_FPS: \"" + c.text + "\" is not a frame rate from 1 to 1000; drawing is not capped\n");
        } else {
            EXPECT_EQ(said, "") << '"' << c.text << '"';
        }
    }
}

} // namespace
