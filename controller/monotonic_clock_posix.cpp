/*
 * Joins the system's seconds and nanoseconds into one count, widening the seconds before the
 * multiplication to avoid overflow.
 */
#include <time.h>

#include "controller/monotonic_clock.h"

namespace ventrix {

MonotonicClock::time_point MonotonicClock::now() noexcept {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    constexpr long long kNsPerSecond = 1'000'000'000;
    return time_point{duration{static_cast<long long>(t.tv_sec) * kNsPerSecond + t.tv_nsec}};
}

}  // namespace ventrix
