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

// The default clock is the library's own reading of the system's counter: a deadline on it
// ends neither early nor late against the standard library's clock (a wrong scale for the
// counter's frequency shows here), and its readings never go back.
TEST(Deadline, DefaultClockKeepsTimeWithTheStandardClock) {
    using std::chrono::steady_clock;
    constexpr auto kBudget = std::chrono::milliseconds(50);
    const auto start = steady_clock::now();
    const ventrix::Deadline d(kBudget);
    Clock::time_point last = Clock::now();
    bool went_back = false;
    while (!d.expired()) {
        const Clock::time_point now = Clock::now();
        went_back = went_back || now < last;
        last = now;
    }
    const auto waited = steady_clock::now() - start;
    EXPECT_FALSE(went_back);
    // Both clocks read one counter; a tick of it is the most they may differ by.
    EXPECT_GE(waited, kBudget - std::chrono::microseconds(100));
    EXPECT_LT(waited, kBudget * 3);
}

}  // namespace
