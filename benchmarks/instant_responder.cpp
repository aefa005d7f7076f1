/*
 * Serves a pseudo-terminal as a controller that replies with one frame built in advance. start
 * opens the descriptors and launches a thread, which polls the master side, feeds what it reads to
 * the request parser and writes the reply for each request found, unless silent. The time after
 * each write goes into a list shared with the host's thread under a mutex, and to a descriptor if
 * one was given. The destructor wakes the thread through a pipe and joins it before it releases
 * anything the thread uses.
 */
#include "benchmarks/instant_responder.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "benchmarks/bench_clock.h"
#include "benchmarks/measured_exchange.h"
#include "controller/frame.h"
#include "sim/write_all.h"

namespace benchmarks {
namespace {

using sim::write_all;

// Call this before any cleanup, since close can change errno.
std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The two addresses stand in the opposite order to a request's, because this frame travels from
// the controller to the host.
std::vector<std::uint8_t> measured_reply() {
    std::vector<std::uint8_t> frame(kReplyFrameLength);
    ventrix::build_frame(ventrix::kHostAddress, kAddress, kCommand, kReplyPayload.data(),
                         static_cast<std::uint8_t>(kReplyPayload.size()), frame.data());
    return frame;
}

// Raw mode on the slave from the start: no echo back into the master, no line discipline.
bool make_raw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

std::unique_ptr<PtyResponder> PtyResponder::start(const ResponderOptions& options,
                                                  std::string& error) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = errno_text("posix_openpt");
        return nullptr;
    }
    const char* name = nullptr;
    int slave = -1;
    // The order matters: the slave can be opened only after grantpt and unlockpt. The chain stops
    // at the first failure, and slave is still -1 if it was never opened, which tells the cleanup
    // what to close.
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr ||
        (slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0 || !make_raw(slave)) {
        error = errno_text("slave side");
        if (slave >= 0) {
            close(slave);
        }
        close(master);
        return nullptr;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) {
        error = errno_text("pipe2");
        close(slave);
        close(master);
        return nullptr;
    }
    std::unique_ptr<PtyResponder> r(
        new PtyResponder(options, master, slave, wake[0], wake[1], name));
    // Started last, when every member is built. The bare pointer stays valid because the
    // destructor joins the thread.
    r->thread_ = std::thread([p = r.get()] { p->serve(); });
    return r;
}

PtyResponder::PtyResponder(const ResponderOptions& options, int master, int slave, int wake_read,
                           int wake_write, std::string slave_path)
    : options_(options),
      master_(master),
      slave_(slave),
      wake_read_(wake_read),
      wake_write_(wake_write),
      slave_path_(std::move(slave_path)),
      reply_(measured_reply()) {
    // Room for 65536 stamps up front, so that recording one does not reallocate in the middle of a
    // measurement until then.
    times_.reserve(1 << 16);
}

PtyResponder::~PtyResponder() {
    const std::uint8_t stop = 1;
    write_all(wake_write_, &stop, 1);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (!link_path_.empty()) {
        unlink(link_path_.c_str());
    }
    close(wake_read_);
    close(wake_write_);
    close(slave_);
    close(master_);
}

bool PtyResponder::link(const std::string& path, std::string& error) {
    // symlink() creates the link only if nothing is there, so two responders never share one.
    if (symlink(slave_path_.c_str(), path.c_str()) != 0) {
        // Building the message may change errno, and the caller reads it afterwards to recognise
        // EEXIST.
        const int cause = errno;
        error = errno_text(("symlink " + path).c_str());
        errno = cause;
        return false;
    }
    // Set only on success, so the destructor never removes a link that this object did not make.
    link_path_ = path;
    return true;
}

std::size_t PtyResponder::replies_sent() const {
    const std::lock_guard<std::mutex> lock(times_mutex_);
    return times_.size();
}

// Returns a copy, so the caller can go through it without the lock while serving continues.
std::vector<std::int64_t> PtyResponder::reply_times() const {
    const std::lock_guard<std::mutex> lock(times_mutex_);
    return times_;
}

void PtyResponder::serve() {
    std::uint8_t buf[512];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Looked at before the master, so a stop takes effect even when requests are still
        // waiting.
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            // No reader on the slave side is normal between exchanges; wait for bytes again.
            if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
                return;
            }
            continue;
        }
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            on_bytes(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
    }
}

void PtyResponder::on_bytes(const std::uint8_t* data, std::size_t count) {
    for (const sim::ParseEvent& event : parser_.feed({data, count})) {
        if (!event.is_request) {
            continue;  // noise and broken frames go unanswered, as at the simulator
        }
        // Counted in silent mode as well, so requests_seen can exceed replies_sent.
        requests_.fetch_add(1);
        if (!options_.silent) {
            answer();
        }
    }
}

// A failed write leaves no stamp, so the list holds complete replies only. The stamp follows the
// write, which means the host may have the reply before replies_sent counts it.
void PtyResponder::answer() {
    if (!write_all(master_, reply_.data(), reply_.size())) {
        return;
    }
    const std::int64_t written = now_ns();
    {
        const std::lock_guard<std::mutex> lock(times_mutex_);
        times_.push_back(written);
    }
    if (options_.stamps_fd >= 0) {
        // The longest 64-bit value takes 20 characters, so with line end and terminator it fits in
        // 32.
        char line[32];
        const int len = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(written));
        write_all(options_.stamps_fd, reinterpret_cast<const std::uint8_t*>(line),
                  static_cast<std::size_t>(len));
    }
}

}  // namespace benchmarks
