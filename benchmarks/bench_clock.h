// The clock of every timestamp the responder and the native hosts take. CLOCK_MONOTONIC_RAW,
// because Wine's performance counter runs on it (100 ns ticks), so a program under Wine and a
// native responder can compare their times directly.
#pragma once

#include <time.h>

#include <cstdint>

namespace benchmarks {

inline std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace benchmarks
