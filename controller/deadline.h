// One deadline on the monotonic clock for a whole wait: a read of many bytes gets 2000 ms in
// all, not 2000 ms per byte. The clock is injectable so tests need not sleep.
#pragma once

#include <chrono>

#include "controller/monotonic_clock.h"

namespace ventrix {

class Deadline {
  public:
    using Clock = MonotonicClock;
    using NowFn = Clock::time_point (*)();

    explicit Deadline(std::chrono::milliseconds budget, NowFn now = &Clock::now)
        : now_(now), end_(now() + budget) {}

    // Milliseconds left, rounded up so a wait never ends early; 0 once the deadline has passed.
    int remaining_ms() const {
        const auto left = end_ - now_();
        if (left <= Clock::duration::zero()) {
            return 0;
        }
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

    bool expired() const { return remaining_ms() == 0; }

  private:
    NowFn now_;
    Clock::time_point end_;
};

}  // namespace ventrix
