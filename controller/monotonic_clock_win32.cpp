#include <windows.h>

#include "controller/monotonic_clock.h"

namespace ventrix {

MonotonicClock::time_point MonotonicClock::now() noexcept {
    // The frequency is fixed at boot and cheap to ask for; asking each time keeps the library
    // free of a static that would need initialising.
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    // Whole seconds and the rest apart, so the product cannot overflow after a long uptime.
    constexpr long long kNsPerSecond = 1'000'000'000;
    const long long per_second = frequency.QuadPart;
    const long long seconds = count.QuadPart / per_second;
    const long long rest = count.QuadPart % per_second;
    return time_point{duration{seconds * kNsPerSecond + rest * kNsPerSecond / per_second}};
}

}  // namespace ventrix
