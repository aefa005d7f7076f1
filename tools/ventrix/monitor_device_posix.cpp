#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "controller/line_settings.h"
#include "tools/ventrix/monitor_device.h"

namespace ventrix_cli {
namespace {

constexpr int kWriteWaitMs = 1000;

}  // namespace

std::string open_device(const std::string& path, netio::Socket& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return path + " cannot be opened: " + std::strerror(errno);
    }
    if (isatty(fd) == 0) {
        return path + " is not a serial port";
    }
    // The monitor must be the only program on each line.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return path + " is held by another program";
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return path + ": the line settings were refused: " + std::strerror(errno);
    }
    ventrix::set_controller_line(tio);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        return path + ": the line settings were refused: " + std::strerror(errno);
    }
    return {};
}

std::ptrdiff_t read_device(netio::Socket fd, std::uint8_t* data, std::size_t capacity,
                           bool& would_block) {
    const ssize_t n = ::read(fd, data, capacity);
    would_block = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    return n;
}

bool write_device(netio::Socket fd, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n > 0) {
            data += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, kWriteWaitMs) <= 0) {
            return false;
        }
    }
    return true;
}

void close_device(netio::Socket fd) {
    ::close(fd);
}

}  // namespace ventrix_cli
