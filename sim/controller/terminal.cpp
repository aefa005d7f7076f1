#include "sim/controller/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "controller/line_settings.h"

namespace sim {

void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        throw_errno("fcntl");
    }
}

// The slave stays raw whoever opens it: no echo (the reply would come back as a request),
// no line editing, no translation of bytes, and no hang-up on close. Unlike the library's
// port, which times its own reads, a blocking reader that sets nothing waits for a byte.
void make_raw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        throw_errno("tcgetattr");
    }
    ventrix::set_controller_line(tio);
    tio.c_cc[VMIN] = 1;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        throw_errno("tcsetattr");
    }
}

LineRead read_available(int fd, std::span<std::uint8_t> buffer) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        return {static_cast<std::size_t>(n), false, {}};
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return {};
    }
    return {0, true, n == 0 ? "end of input" : std::strerror(errno)};
}

}  // namespace sim
