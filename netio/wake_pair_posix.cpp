#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "netio/wake_pair.h"

namespace netio {

WakePair::WakePair() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    read_.reset(ends[0]);
    write_.reset(ends[1]);
}

void WakePair::wake() {
    // A signal handler may call this: keep the interrupted code's errno. A full pipe is
    // already awake.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(write_.get(), &byte, 1);
    errno = saved;
}

void WakePair::drain() {
    std::array<char, 64> bytes{};
    while (::read(read_.get(), bytes.data(), bytes.size()) > 0) {
    }
}

}  // namespace netio
