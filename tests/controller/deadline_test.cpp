/*
 * Moves a hand-set clock past a 2000 ms deadline and checks that part milliseconds round up, so it
 * expires only once the whole time is over.
 */
#include <gtest/gtest.h>

#include "controller/deadline.h"

namespace {

using Clock = ventrix::Deadline::Clock;
Clock::time_point g_now{};
Clock::time_point fake_now() {
    return g_now;
}

TEST(Deadline, CountsDownOnOneClockAndNeverEndsEarly) {
    g_now = Clock::time_point{} + std::chrono::hours(1);
    const ventrix::Deadline d(std::chrono::milliseconds(2000), &fake_now);
    EXPECT_EQ(d.remaining_ms(), 2000);
    g_now += std::chrono::microseconds(1500);
    EXPECT_EQ(d.remaining_ms(), 1999);  // 1998.5 ms rounds up
    // Now 1999.5 ms have passed; the half left still reads as 1.
    g_now += std::chrono::milliseconds(1998);
    EXPECT_EQ(d.remaining_ms(), 1);
    EXPECT_FALSE(d.expired());
    g_now += std::chrono::milliseconds(1);
    EXPECT_TRUE(d.expired());
}

}  // namespace
