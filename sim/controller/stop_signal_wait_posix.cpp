/*
 * Sleeps on the wake descriptor until the deadline, rechecking flag and clock after each wake-up,
 * so an interrupted wait just goes round again.
 */
#include <poll.h>

#include <ctime>

#include "sim/controller/stop_signal.h"

namespace sim {

bool StopSignal::pause_until(std::chrono::steady_clock::time_point end) const {
    while (!raised_) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left.count() <= 0) {
            return true;
        }
        const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
        // Whole seconds and the rest: 1.5 s becomes 1 and 500000000 ns.
        const timespec wait{static_cast<time_t>(seconds.count()),
                            static_cast<long>((left - seconds).count())};
        pollfd p{fd(), POLLIN, 0};
        ppoll(&p, 1, &wait, nullptr);
    }
    return false;
}

}  // namespace sim
