#include "sim/controller/pty_controller.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "sim/controller/wire_pace.h"

namespace sim {
namespace {

// Bytes held by the parser are given up after this long without a new byte: a host writes a
// whole frame at once, so a gap this long inside one means the rest is not coming.
constexpr int kQuietMs = 250;
// How long a reply write may wait for room on the line before it is abandoned.
constexpr int kWriteWaitMs = 1000;
// How often a device that failed is tried again.
constexpr std::chrono::milliseconds kDeviceRetry{1000};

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
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        fail("tcsetattr");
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

// A device of the user's: checked to be a terminal before anything is written to it, then
// held as the host's library holds its port (flock against every opener that asks, TIOCEXCL
// against unprivileged ones that do not).
PtyController::Line PtyController::open_device(const std::string& path) {
    Line line;
    line.path = path;
    line.master = UniqueFd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!line.master) {
        fail(("open " + path).c_str());
    }
    termios tio{};
    if (tcgetattr(line.master.get(), &tio) != 0) {
        throw PathRefused(path + " is not a serial device");
    }
    if (flock(line.master.get(), LOCK_EX | LOCK_NB) != 0) {
        throw PathRefused(path + " is in use by another program");
    }
    ioctl(line.master.get(), TIOCEXCL);
    make_raw(line.master.get());
    tcflush(line.master.get(), TCIOFLUSH);
    return line;
}

// A terminal left exclusive refuses the next unprivileged opener.
void PtyController::release_device() {
    if (!options_.device.empty() && line_.master) {
        ioctl(line_.master.get(), TIOCNXCL);
    }
}

PtyController::PtyController(PtyOptions options)
    : options_(std::move(options)), model_(options_.seed_records) {
    if (!options_.state_path.empty()) {
        if (std::optional<ModelState> kept = load_state(options_.state_path)) {
            model_.restore(std::move(*kept));
        }
    }
    initial_state_ = model_.state();
    saved_state_ = initial_state_;
    line_ = options_.device.empty() ? open_line() : open_device(options_.device);
    try {
        start();
    } catch (...) {
        release_device();
        throw;
    }
}

void PtyController::start() {
    if (!options_.control_path.empty()) {
        fifo_.emplace(options_.control_path);
    }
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
    links_.clear();
    release_device();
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
    if (!options_.device.empty()) {
        throw PathRefused("a link is kept only to the simulator's own pseudo-terminal");
    }
    auto claim = std::make_unique<LinkClaim>(path);
    std::lock_guard lock(mutex_);
    if (!claim->point_at(line_.path)) {
        throw PathRefused(path + " changed while it was being claimed: not replaced");
    }
    links_.push_back(std::move(claim));
}

// A link someone else has replaced since is left alone and no longer kept.
void PtyController::repoint_links() {
    std::erase_if(links_, [this](const std::unique_ptr<LinkClaim>& claim) {
        if (claim->point_at(line_.path)) {
            return false;
        }
        record_locked({Direction::Note, {}, "link " + claim->path() + " is no longer ours; left"});
        return true;
    });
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
    model_.restore(initial_state_);
    plan_.clear();
    plan_.set_standing(options_.standing_fault);
    persist_locked();
}

// Leaves the faults and initial_state_ alone, so a later reset still goes back to the state at
// construction.
void PtyController::reseed(std::size_t records) {
    std::lock_guard lock(mutex_);
    model_.reset(records);
    persist_locked();
}

void PtyController::persist_locked() {
    if (options_.state_path.empty()) {
        return;
    }
    ModelState now = model_.state();
    if (now == saved_state_) {
        return;
    }
    if (const std::optional<std::string> error = save_state(options_.state_path, now)) {
        record_locked({Direction::Note, {}, "state not saved: " + *error});
        return;
    }
    saved_state_ = std::move(now);
}

// Holds no lock of its own, since the setters and note each take mutex_, which is not recursive.
// The change and its note are therefore two steps, and another thread's entry can land between
// them.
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
    std::string error;
    const std::optional<ControlCommand> command = parse_control(line, &error);
    if (!command) {
        note("control: refused '" + std::string(line) + "': " + error);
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
    if (options_.on_log) {
        options_.on_log(entry);
    }
    if (log_file_ != nullptr) {
        std::fprintf(log_file_, "%s\n", format_log_line(entry).c_str());
        std::fflush(log_file_);
    }
    log_.push_back(std::move(entry));
    logged_.notify_all();
}

// An exception leaving a thread's function would end the process; here it becomes a note and only
// the serving stops.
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
                                   {control_fd(), POLLIN, 0}}};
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

int PtyController::control_fd() const {
    return fifo_ ? fifo_->fd() : options_.control_fd;
}

void PtyController::drain_control() {
    std::array<char, 512> buffer{};
    while (control_fd() >= 0) {
        const ssize_t n = read(control_fd(), buffer.data(), buffer.size());
        if (n > 0) {
            take_control_lines(control_lines_.feed({buffer.data(), static_cast<std::size_t>(n)}));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        // The writer closed its end: its last line ends here.
        take_control_lines(control_lines_.end());
        if (fifo_) {
            if (!fifo_->reopen()) {
                note("control: " + fifo_->path() + " is no longer our FIFO; not read any more");
                fifo_.reset();
            }
            return;
        }
        options_.control_fd = -1;  // no writer left and none to come
    }
}

void PtyController::take_control_lines(const std::vector<ControlLine>& lines) {
    for (const ControlLine& line : lines) {
        if (line.too_long) {
            note("control: refused a line longer than " + std::to_string(ControlLines::kMaxLine) +
                 " bytes");
        } else {
            apply_control_line(line.text);
        }
    }
}

void PtyController::read_master() {
    std::array<std::uint8_t, 4096> buffer{};
    const bool frame_starts = parser_.pending() == 0;
    const ssize_t n = read(line_.master.get(), buffer.data(), buffer.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (n > 0 && frame_starts) {
        request_start_ = std::chrono::steady_clock::now();
    }
    if (n <= 0 && !options_.device.empty()) {
        reopen_device(n == 0 ? "end of input" : std::strerror(errno));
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
        persist_locked();  // before the reply: a host told "done" finds it done after a restart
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
            record_locked(
                {Direction::Reply, sent, {}, first_byte_time(transmission, request.raw.size())});
        }
    }
    const bool sent =
        options_.pace ? send_paced(transmission, request.raw.size()) : send(transmission);
    if (sent && transmission.hang_up) {
        if (options_.device.empty()) {
            renew_line();
        } else {
            note("a device line cannot vanish: the reply just stops");
        }
    }
}

// When the first byte of a reply goes out, as send or send_paced will send it.
std::chrono::system_clock::time_point PtyController::first_byte_time(
    const Transmission& transmission, std::size_t request_size) const {
    const auto now = std::chrono::steady_clock::now();
    auto due = now + transmission.chunks.front().delay;
    if (options_.pace) {
        const auto paced = reply_byte_due(request_start_, request_size, 0);
        due = transmission.chunks.front().delay.count() > 0
                  ? std::max(paced - kByteTime, due) + kByteTime
                  : paced;
    }
    return std::chrono::system_clock::now() +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(due - now);
}

// Each byte leaves when it would have crossed a 9600 8N1 line, the first once the request
// itself would have arrived; a fault's pauses come on top.
bool PtyController::send_paced(const Transmission& transmission, std::size_t request_size) {
    auto due = reply_byte_due(request_start_, request_size, 0) - kByteTime;
    for (const Chunk& chunk : transmission.chunks) {
        if (chunk.delay.count() > 0) {
            if (!pause(chunk.delay)) {
                return false;
            }
            due = std::max(due, std::chrono::steady_clock::now());
        }
        for (const std::uint8_t byte : chunk.bytes) {
            due += kByteTime;
            if (!pause_until(due) || !write_all({byte})) {
                return false;
            }
        }
    }
    return true;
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
    return pause_until(std::chrono::steady_clock::now() + delay);
}

bool PtyController::pause_until(std::chrono::steady_clock::time_point end) {
    while (!stopping_) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left.count() <= 0) {
            return true;
        }
        const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
        const timespec wait{static_cast<time_t>(seconds.count()),
                            static_cast<long>((left - seconds).count())};
        pollfd p{wake_read_.get(), POLLIN, 0};
        ppoll(&p, 1, &wait, nullptr);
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

// The device failed (an adapter pulled out, the other end of a pair gone): try it again
// every second until it is back or the controller stops.
void PtyController::reopen_device(const std::string& why) {
    note("device " + options_.device + " failed (" + why + "); trying again every second");
    release_device();
    line_.master.reset();
    for (const ParseEvent& e : parser_.flush()) {
        handle(e);
    }
    while (pause(kDeviceRetry)) {
        try {
            Line fresh = open_device(options_.device);
            std::lock_guard lock(mutex_);
            line_ = std::move(fresh);
            record_locked({Direction::Note, {}, "device " + options_.device + " is back"});
            return;
        } catch (const std::exception&) {
        }
    }
}

}  // namespace sim
