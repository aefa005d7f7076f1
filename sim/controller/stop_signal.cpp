#include "sim/controller/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace sim {

StopSignal::StopSignal() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    read_ = UniqueFd(ends[0]);
    write_ = UniqueFd(ends[1]);
}

void StopSignal::raise() {
    raised_ = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(write_.get(), &byte, 1);
}

void StopSignal::drain() {
    std::array<char, 64> bytes{};
    while (read(read_.get(), bytes.data(), bytes.size()) > 0) {
    }
}

bool StopSignal::pause_until(std::chrono::steady_clock::time_point end) const {
    while (!raised_) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left.count() <= 0) {
            return true;
        }
        const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
        const timespec wait{static_cast<time_t>(seconds.count()),
                            static_cast<long>((left - seconds).count())};
        pollfd p{read_.get(), POLLIN, 0};
        ppoll(&p, 1, &wait, nullptr);
    }
    return false;
}

}  // namespace sim
