// The serial port on POSIX: port n is the device <dir>/COM<n>, where dir is /dev unless
// VENTRIX_DEVICE_DIR names another (a udev SYMLINK+="COM3" rule maps a USB adapter).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/controller_trace.h"
#include "controller/deadline.h"
#include "controller/line_settings.h"
#include "controller/open_failure.h"
#include "controller/read_budget.h"
#include "controller/serial_port.h"
#include "platform/messages.h"

namespace ventrix {
namespace {

int g_fd = -1;  // the process-wide handle; -1 is POSIX's invalid value

// errno survives the message, so a caller can still tell why the open failed.
PortResult open_failed() {
    const int cause = errno;
    platform::show_message(platform::MessageId::OpenPortFailed);
    errno = cause;
    return {PortStatus::Failed, 0, static_cast<unsigned long>(cause)};
}

PortResult failed(std::uint32_t done) {
    return {PortStatus::Failed, done, static_cast<unsigned long>(errno)};
}

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer).
[[maybe_unused]] const char* error_text(const char* gnu, const char* /*buffer*/) {
    return gnu;
}
[[maybe_unused]] const char* error_text(int xsi, const char* buffer) {
    return xsi == 0 ? buffer : "unknown error";
}

// The open failure in the trace; error is the errno of the step that failed.
void trace_failure(const char* device, const char* name, int error) {
    if (platform::current_trace() == nullptr) {
        return;
    }
    char buffer[128] = {};
    const char* words = error_text(strerror_r(error, buffer, sizeof buffer), buffer);
    const auto number = static_cast<unsigned long>(error);
    trace_open_failed(device, name, classify_open_error(number), words, number);
}

bool device_path(const char (&name)[kPortNameSize], char (&path)[PATH_MAX]) {
    const char* dir = std::getenv("VENTRIX_DEVICE_DIR");
    if (dir == nullptr || *dir == '\0') {
        dir = "/dev";
    }
    const int n = std::snprintf(path, sizeof path, "%s/%s", dir, name);
    return n > 0 && static_cast<std::size_t>(n) < sizeof path;
}

// Only a terminal is a serial port: a regular file, a FIFO or another device under the port's
// name would take a request frame as data or leave the call waiting out its time-out. Fails
// with errno ENOTTY.
bool is_terminal(int fd) {
    struct stat st {};
    termios tio{};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || tcgetattr(fd, &tio) != 0) {
        errno = ENOTTY;
        return false;
    }
    return true;
}

// Exclusive use: flock keeps out every other process that asks (root included); TIOCEXCL
// keeps out unprivileged openers that do not.
bool take_exclusive(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    ioctl(fd, TIOCEXCL);
    return true;
}

void configure_line(int fd) {
    termios tio{};
    tcgetattr(fd, &tio);
    set_controller_line(tio);
    tcsetattr(fd, TCSANOW, &tio);
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &dtr);
    ioctl(fd, TIOCMBIS, &rts);
}

// Waits for the descriptor; false when the deadline passed or the line is gone.
bool wait_for(int fd, short events, const Deadline& deadline, bool& gone) {
    pollfd p{fd, events, 0};
    const int rc = poll(&p, 1, deadline.remaining_ms());
    if (rc < 0) {
        gone = errno != EINTR;
        return false;
    }
    if (rc == 0) {
        return false;
    }
    if ((p.revents & events) == 0) {
        gone = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        return false;
    }
    return true;
}

bool line_gone(ssize_t n) {
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

PortResult serial::open(int port) {
    char name[kPortNameSize];
    char path[PATH_MAX];
    if (!format_port_name(port, name) || !device_path(name, path)) {
        g_fd = -1;
        if (platform::current_trace() != nullptr) {
            platform::TraceText com;
            com.add("COM").number(port);
            trace_failure(com.c_str(), com.c_str(), ENAMETOOLONG);
        }
        errno = ENAMETOOLONG;
        return open_failed();
    }
    trace_open(path);
    g_fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (g_fd < 0) {
        trace_failure(path, name, errno);
        return open_failed();
    }
    if (!is_terminal(g_fd) || !take_exclusive(g_fd)) {
        const int cause = errno;
        ::close(g_fd);
        errno = cause;
        g_fd = -1;
        trace_failure(path, name, cause);
        return open_failed();
    }
    configure_line(g_fd);
    tcflush(g_fd, TCOFLUSH);
    tcflush(g_fd, TCIFLUSH);
    return {};
}

PortResult serial::write(const std::uint8_t* data, std::uint32_t count) {
    const Deadline deadline{std::chrono::milliseconds(kWriteBudgetMsPerByte * count)};
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(g_fd, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::uint32_t>(n);
            continue;
        }
        bool gone = line_gone(n) && n != 0;
        if (gone || !wait_for(g_fd, POLLOUT, deadline, gone)) {
            if (!gone) {
                errno = ETIMEDOUT;
            }
            return failed(done);  // a write that cannot finish in time fails the exchange at once
        }
    }
    return {PortStatus::Ok, done, 0};
}

PortResult serial::read(std::uint8_t* data, std::uint32_t count) {
    const Deadline deadline{std::chrono::milliseconds(read_budget_ms())};
    std::uint32_t done = 0;
    while (done < count) {
        bool gone = false;
        if (!wait_for(g_fd, POLLIN, deadline, gone)) {
            // A time-out is a short reply, caught by the frame checks.
            return gone ? failed(done) : PortResult{PortStatus::TimedOut, done, 0};
        }
        const ssize_t n = ::read(g_fd, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::uint32_t>(n);
        } else if (line_gone(n)) {
            if (n == 0) {
                errno = EIO;
            }
            return failed(done);  // read() of 0, EIO or ENXIO: the adapter is gone, not silent
        }
    }
    return {PortStatus::Ok, done, 0};
}

void serial::close() {
    // A tty left exclusive refuses the next unprivileged opener while anyone still holds it.
    ioctl(g_fd, TIOCNXCL);
    ::close(g_fd);
}

}  // namespace ventrix
