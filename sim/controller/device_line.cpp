#include "sim/controller/device_line.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <exception>

#include "sim/controller/path_refused.h"
#include "sim/controller/terminal.h"

namespace sim {
namespace {

constexpr std::chrono::milliseconds kRetry{1000};

}  // namespace

DeviceLine::DeviceLine(std::string path) : path_(std::move(path)), device_(open_device(path_)) {}

DeviceLine::~DeviceLine() {
    release();
}

// Checked to be a terminal before anything is written to it, then held with flock against
// every opener that asks and TIOCEXCL against unprivileged ones that do not.
UniqueFd DeviceLine::open_device(const std::string& path) {
    UniqueFd device(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!device) {
        throw_errno(("open " + path).c_str());
    }
    termios tio{};
    if (tcgetattr(device.get(), &tio) != 0) {
        throw PathRefused(path + " is not a serial device");
    }
    if (flock(device.get(), LOCK_EX | LOCK_NB) != 0) {
        throw PathRefused(path + " is in use by another program");
    }
    ioctl(device.get(), TIOCEXCL);
    make_raw(device.get());
    tcflush(device.get(), TCIOFLUSH);
    return device;
}

// A terminal left exclusive refuses the next unprivileged opener.
void DeviceLine::release() {
    if (device_) {
        ioctl(device_.get(), TIOCNXCL);
    }
}

LineRead DeviceLine::read(std::span<std::uint8_t> buffer) {
    return read_available(device_.get(), buffer);
}

// The device failed (an adapter pulled out, the other end of a pair gone).
void DeviceLine::recover(const std::string& why, LineHost& host) {
    host.note("device " + path_ + " failed (" + why + "); trying again every second");
    release();
    device_.reset();
    host.flush_input();
    while (host.pause(kRetry)) {
        try {
            device_ = open_device(path_);
            host.note("device " + path_ + " is back");
            return;
        } catch (const std::exception&) {
        }
    }
}

void DeviceLine::hang_up(LineHost& host) {
    host.note("a device line cannot vanish: the reply just stops");
}

void DeviceLine::link(const std::string& /*path*/) {
    throw PathRefused("a link is kept only to the simulator's own pseudo-terminal");
}

}  // namespace sim
