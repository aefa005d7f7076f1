// The clock every wait of the controller library runs on: monotonic, in the shape of a
// standard clock so its durations and time points are std::chrono's. It reads the system
// directly (QueryPerformanceCounter on Windows, clock_gettime(CLOCK_MONOTONIC) elsewhere):
// std::chrono::steady_clock::now lives in the C++ runtime, and calling it links the runtime's
// exception support into the shipped library. One definition for each platform,
// monotonic_clock_win32.cpp and monotonic_clock_posix.cpp, chosen by the build.
#pragma once

#include <chrono>

namespace ventrix {

struct MonotonicClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<MonotonicClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

}  // namespace ventrix
