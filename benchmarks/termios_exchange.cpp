// The floor: the fewest system calls a correct exchange can make on a tty.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "benchmarks/bench_clock.h"
#include "benchmarks/measured_exchange.h"
#include "benchmarks/reference_exchanges.h"

namespace benchmarks {
namespace {

// Starts from a zeroed termios, so no earlier port setting survives; without CREAD nothing would
// be received. VMIN and VTIME at 0 leave the waiting to poll.
void configure(int fd) {
    termios tio{};
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

bool write_request(int fd) {
    const std::uint8_t* request = measured_request();
    std::size_t done = 0;
    while (done < kRequestFrameLength) {
        const ssize_t n = write(fd, request + done, kRequestFrameLength - done);
        if (n <= 0 && errno != EINTR) {
            return false;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

bool read_reply(int fd, std::uint8_t* reply) {
    // One deadline covers the whole reply, so bytes trickling in do not extend it.
    const std::int64_t deadline = now_ns() + static_cast<std::int64_t>(kReadTimeoutMs) * 1'000'000;
    std::size_t done = 0;
    while (done < kReplyFrameLength) {
        const std::int64_t left_ns = deadline - now_ns();
        if (left_ns <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        // Rounds up to whole milliseconds: 400,000 ns left gives 1, where truncation would give 0
        // and spin. A time-out or interrupted poll goes back to the deadline check.
        if (poll(&p, 1, static_cast<int>((left_ns + 999'999) / 1'000'000)) <= 0) {
            continue;
        }
        const ssize_t n = read(fd, reply + done, kReplyFrameLength - done);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            return false;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

}  // namespace

ExchangeResult termios_exchange(const std::string& path) {
    ExchangeResult result;
    // O_NONBLOCK keeps open from waiting for carrier, as CLOCAL is only set afterwards.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return result;
    }
    configure(fd);
    // Drops stale input, which would otherwise be counted as the start of the reply.
    tcflush(fd, TCIOFLUSH);
    std::uint8_t reply[kReplyFrameLength] = {};
    const bool got = write_request(fd) && read_reply(fd, reply);
    // Stamped before validation and close to keep their cost out, and also after a failure, so
    // check valid first.
    result.read_returned_ns = now_ns();
    result.valid = got && reply_is_valid(reply);
    close(fd);
    return result;
}

}  // namespace benchmarks
