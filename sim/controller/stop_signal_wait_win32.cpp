#include <algorithm>
#include <array>

#include "netio/poll.h"
#include "sim/controller/stop_signal.h"

namespace sim {

// Winsock waits in whole milliseconds: each wait is rounded up, so a pause never ends early,
// and a long one goes in pieces of a minute at most.
bool StopSignal::pause_until(std::chrono::steady_clock::time_point end) const {
    while (!raised_) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left.count() <= 0) {
            return true;
        }
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
        std::array<netio::PollEntry, 1> entries{};
        entries[0].fd = fd();
        entries[0].events = POLLIN;
        netio::poll(entries, static_cast<int>(std::min<long long>(ms.count(), 60000)));
    }
    return false;
}

}  // namespace sim
