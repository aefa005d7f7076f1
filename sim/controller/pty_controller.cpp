#include "sim/controller/pty_controller.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace sim {
namespace {

// Bytes held by the parser are given up after this long without a new byte: a host writes a
// whole frame at once, so a gap this long inside one means the rest is not coming.
constexpr int kQuietMs = 250;
// How long a reply write may wait for room on the line before it is abandoned.
constexpr int kWriteWaitMs = 1000;

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        fail("fcntl");
    }
}

// The slave stays raw whoever opens it: no echo (the reply would come back as a request),
// no line editing, no translation of bytes, and no hang-up on close.
void make_raw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        fail("tcgetattr");
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        fail("tcsetattr");
    }
}

// Points path at target in one step, so a host never finds the link missing.
void replace_symlink(const std::string& target, const std::string& path) {
    const std::string temporary = path + ".new" + std::to_string(getpid());
    ::unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        fail("symlink");
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        fail("rename");
    }
}

}  // namespace

PtyController::Line PtyController::open_line() {
    Line line;
    line.master = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!line.master) {
        fail("posix_openpt");
    }
    std::array<char, 128> name{};
    if (grantpt(line.master.get()) != 0 || unlockpt(line.master.get()) != 0 ||
        ptsname_r(line.master.get(), name.data(), name.size()) != 0) {
        fail("pseudo-terminal slave");
    }
    set_nonblocking(line.master.get());
    line.path = name.data();
    line.slave = UniqueFd(open(line.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!line.slave) {
        fail("open slave");
    }
    make_raw(line.slave.get());
    return line;
}

PtyController::PtyController(PtyOptions options)
    : options_(std::move(options)), line_(open_line()), model_(options_.seed_records) {
    std::array<int, 2> wake{};
    if (pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        fail("pipe2");
    }
    wake_read_ = UniqueFd(wake[0]);
    wake_write_ = UniqueFd(wake[1]);
    if (options_.control_fd >= 0) {
        set_nonblocking(options_.control_fd);
    }
    if (!options_.log_path.empty()) {
        log_file_ = std::fopen(options_.log_path.c_str(), "w");
        if (log_file_ == nullptr) {
            fail("log file");
        }
    }
    plan_.set_standing(options_.standing_fault);
    thread_ = std::thread([this] { serve(); });
}

PtyController::~PtyController() {
    stop();
    for (const std::string& path : links_) {
        ::unlink(path.c_str());
    }
    if (log_file_ != nullptr) {
        std::fclose(log_file_);
    }
}

void PtyController::stop() {
    stopping_ = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wake_write_.get(), &byte, 1);
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string PtyController::slave_path() const {
    std::lock_guard lock(mutex_);
    return line_.path;
}

void PtyController::link(const std::string& path) {
    std::lock_guard lock(mutex_);
    replace_symlink(line_.path, path);
    links_.push_back(path);
}

void PtyController::repoint_links() {
    for (const std::string& path : links_) {
        replace_symlink(line_.path, path);
    }
}

void PtyController::set_fault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    plan_.set_standing(fault);
}

void PtyController::set_fault_once(const Fault& fault) {
    std::lock_guard lock(mutex_);
    plan_.set_once(fault);
}

void PtyController::clear_faults() {
    std::lock_guard lock(mutex_);
    plan_.clear();
}

void PtyController::reset() {
    std::lock_guard lock(mutex_);
    model_.reset(options_.seed_records);
    plan_.clear();
    plan_.set_standing(options_.standing_fault);
}

void PtyController::reseed(std::size_t records) {
    std::lock_guard lock(mutex_);
    model_.reset(records);
}

void PtyController::apply(const ControlCommand& command) {
    using K = ControlCommand::Kind;
    switch (command.kind) {
        case K::Nothing:
            return;
        case K::Fault:
            set_fault(command.fault);
            note("control: fault " + format_fault(command.fault));
            return;
        case K::FaultOnce:
            set_fault_once(command.fault);
            note("control: fault-once " + format_fault(command.fault));
            return;
        case K::Clear:
            clear_faults();
            note("control: clear");
            return;
        case K::Reset:
            reset();
            note("control: reset");
            return;
        case K::Records:
            reseed(command.count);
            note("control: records " + std::to_string(command.count));
            return;
        case K::Quit:
            note("control: quit");
            if (options_.on_quit) {
                options_.on_quit();
            }
            return;
    }
}

bool PtyController::apply_control_line(std::string_view line) {
    const std::optional<ControlCommand> command = parse_control(line);
    if (!command) {
        note("control: unknown line '" + std::string(line) + "'");
        return false;
    }
    apply(*command);
    return true;
}

ControllerModel PtyController::model() const {
    std::lock_guard lock(mutex_);
    return model_;
}

std::vector<LogEntry> PtyController::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t PtyController::log_size() const {
    std::lock_guard lock(mutex_);
    return log_.size();
}

Bytes PtyController::last_frame(Direction direction) const {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(log_.rbegin(), log_.rend(), [direction](const LogEntry& e) {
        return e.direction == direction;
    });
    return it == log_.rend() ? Bytes{} : it->bytes;
}

void PtyController::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

bool PtyController::wait_for_request(std::uint8_t command, std::chrono::milliseconds timeout,
                                     std::size_t from) const {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, timeout, [&] {
        for (std::size_t i = from; i < log_.size(); ++i) {
            const LogEntry& e = log_[i];
            if (e.direction == Direction::Request && e.bytes.size() > 6 && e.bytes[6] == command) {
                return true;
            }
        }
        return false;
    });
}

bool PtyController::wait_for_log_size(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

void PtyController::record(Direction direction, Bytes bytes, std::string text) {
    std::lock_guard lock(mutex_);
    record_locked({direction, std::move(bytes), std::move(text)});
}

void PtyController::record_locked(LogEntry entry) {
    if (entry.at == std::chrono::system_clock::time_point{}) {
        entry.at = std::chrono::system_clock::now();
    }
    if (log_file_ != nullptr) {
        std::fprintf(log_file_, "%s\n", format_log_line(entry).c_str());
        std::fflush(log_file_);
    }
    if (options_.observer) {
        options_.observer(entry);
    }
    log_.push_back(std::move(entry));
    logged_.notify_all();
}

void PtyController::serve() {
    try {
        serve_loop();
    } catch (const std::exception& e) {
        note(std::string("stopped serving: ") + e.what());
    }
}

void PtyController::serve_loop() {
    while (!stopping_) {
        std::array<pollfd, 3> fds{{{wake_read_.get(), POLLIN, 0},
                                   {line_.master.get(), POLLIN, 0},
                                   {options_.control_fd, POLLIN, 0}}};
        const int rc = poll(fds.data(), fds.size(), parser_.pending() > 0 ? kQuietMs : -1);
        if (rc < 0 && errno != EINTR) {
            note(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        std::array<char, 64> drain{};
        while (read(wake_read_.get(), drain.data(), drain.size()) > 0) {
        }
        if (stopping_) {
            return;
        }
        // Control lines written before a request arrived apply to that request.
        drain_control();
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            read_master();
        } else if (rc == 0) {
            for (const ParseEvent& e : parser_.flush()) {
                handle(e);
            }
        }
    }
}

void PtyController::drain_control() {
    if (options_.control_fd < 0) {
        return;
    }
    std::array<char, 512> buffer{};
    for (;;) {
        const ssize_t n = read(options_.control_fd, buffer.data(), buffer.size());
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                options_.control_fd = -1;  // no writer left and none to come
            }
            break;
        }
        control_text_.append(buffer.data(), static_cast<std::size_t>(n));
    }
    for (std::size_t end = control_text_.find('\n'); end != std::string::npos;
         end = control_text_.find('\n')) {
        const std::string line = control_text_.substr(0, end);
        control_text_.erase(0, end + 1);
        apply_control_line(line);
    }
}

void PtyController::read_master() {
    std::array<std::uint8_t, 4096> buffer{};
    const ssize_t n = read(line_.master.get(), buffer.data(), buffer.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (n <= 0) {
        // Only when no slave descriptor is open, which ours prevents; start afresh anyway.
        note("line failed; making a new one");
        renew_line();
        return;
    }
    for (const ParseEvent& e : parser_.feed({buffer.data(), static_cast<std::size_t>(n)})) {
        handle(e);
    }
}

void PtyController::handle(const ParseEvent& event) {
    if (event.is_request) {
        answer(event.request);
        return;
    }
    std::lock_guard lock(mutex_);
    record_locked({Direction::Rejected, event.rejected.bytes, event.rejected.reason});
    record_locked({Direction::Note, {}, "rejected: " + event.rejected.reason});
}

void PtyController::answer(const Request& request) {
    Transmission transmission;
    {
        std::lock_guard lock(mutex_);
        record_locked({Direction::Request, request.raw, {}});
        const Response response = respond(model_, request, options_.address);
        if (!response.reply) {
            record_locked({Direction::Note, {}, response.note});
            return;
        }
        const Fault fault = plan_.take();
        transmission = shape_reply(*response.reply, fault);
        if (fault.kind != FaultKind::None) {
            record_locked({Direction::Note, {}, "fault " + format_fault(fault)});
        }
        // Logged before it is sent, so a host that has its reply finds it in the log.
        const Bytes sent = transmission.all_bytes();
        if (!sent.empty()) {
            // Stamped with the time its first byte is due on the line.
            record_locked({Direction::Reply, sent, {},
                           std::chrono::system_clock::now() + transmission.chunks.front().delay});
        }
    }
    if (send(transmission) && transmission.hang_up) {
        renew_line();
    }
}

bool PtyController::send(const Transmission& transmission) {
    for (const Chunk& chunk : transmission.chunks) {
        if (!pause(chunk.delay) || !write_all(chunk.bytes)) {
            return false;
        }
    }
    return true;
}

bool PtyController::pause(std::chrono::milliseconds delay) {
    const auto end = std::chrono::steady_clock::now() + delay;
    while (!stopping_) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        pollfd p{wake_read_.get(), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    return false;
}

bool PtyController::write_all(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && !stopping_) {
        const ssize_t n = write(line_.master.get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            note(std::string("write failed: ") + std::strerror(errno));
            return false;
        }
        std::array<pollfd, 2> fds{
            {{line_.master.get(), POLLOUT, 0}, {wake_read_.get(), POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), kWriteWaitMs) == 0) {
            note("reply abandoned: nobody reads the line");
            return false;
        }
    }
    return done == bytes.size();
}

// The line vanishes: a fresh pseudo-terminal takes its place and the links follow before the
// old one is closed, so a host that sees the hang-up finds the new line at once.
void PtyController::renew_line() {
    Line fresh = open_line();
    for (const ParseEvent& e : parser_.flush()) {
        handle(e);
    }
    std::string old_path;
    {
        std::lock_guard lock(mutex_);
        std::swap(line_, fresh);
        repoint_links();
        old_path = fresh.path;
        record_locked(
            {Direction::Note, {}, "line " + old_path + " vanished; new line " + line_.path});
    }
    // fresh now holds the old line; closing its master hangs up every host still holding it.
}

}  // namespace sim
