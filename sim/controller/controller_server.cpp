#include "sim/controller/controller_server.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "netio/poll.h"
#include "sim/controller/line_choice.h"
#include "sim/controller/wire_pace.h"

namespace sim {
namespace {

// Bytes held by the parser are given up after this long without a new byte: a host writes a
// whole frame at once, so a gap this long inside one means the rest is not coming.
constexpr int kQuietMs = 250;

}  // namespace

ControllerServer::ControllerServer(ServeOptions options)
    : ControllerServer(nullptr, std::move(options)) {}

// With no line given, the one the options name is opened here, once the state file has been
// read: a state that is refused opens no line.
ControllerServer::ControllerServer(std::unique_ptr<Line> line, ServeOptions options)
    : options_(std::move(options)),
      sender_(stop_, options_.pace),
      model_(options_.seed_records),
      state_(options_.state_path),
      log_(options_.on_log) {
    if (std::optional<ModelState> kept = state_.load()) {
        model_.restore(std::move(*kept));
    }
    initial_state_ = model_.state();
    state_.set_saved(initial_state_);
    if (!line) {
        line = open_line(options_);
    } else if (!options_.device.empty() || !options_.listen.empty()) {
        throw std::invalid_argument("a line is given: the options may name no device or listener");
    }
    line_ = std::move(line);
    control_ = open_control(options_);
    if (!options_.log_path.empty()) {
        log_.open_file(options_.log_path, options_.state_path);
    }
    plan_.set_standing(options_.standing_fault);
    if (options_.replay) {
        replay_.emplace(*options_.replay);
    }
    thread_ = std::thread([this] { serve(); });
}

ControllerServer::~ControllerServer() {
    stop();
}

void ControllerServer::stop() {
    stop_.raise();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string ControllerServer::line_address() const {
    return line_->path();
}

bool ControllerServer::on_loopback() const {
    return line_->on_loopback();
}

void ControllerServer::link(const std::string& path) {
    line_->link(path);
}

void ControllerServer::set_fault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    plan_.set_standing(fault);
}

void ControllerServer::set_fault_once(const Fault& fault) {
    std::lock_guard lock(mutex_);
    plan_.set_once(fault);
}

void ControllerServer::clear_faults() {
    std::lock_guard lock(mutex_);
    plan_.clear();
}

void ControllerServer::reset() {
    std::lock_guard lock(mutex_);
    model_.restore(initial_state_);
    plan_.clear();
    plan_.set_standing(options_.standing_fault);
    if (replay_) {
        replay_->rewind();
    }
    persist_locked();
}

void ControllerServer::reseed(std::size_t records) {
    std::lock_guard lock(mutex_);
    model_.reset(records);
    persist_locked();
}

void ControllerServer::persist_locked() {
    if (const std::optional<std::string> error = state_.keep(model_)) {
        const std::string note = "state not saved: " + *error;
        record_locked({Direction::Note, {}, note});
        // Said where whoever runs the simulator sees it too, not only in a log they may not
        // keep: the file still holds the last state saved.
        const std::string text =
            note + "; " + options_.state_path + " keeps the state saved before";
        std::fprintf(stderr, "ventrix-sim: %s\n", escape_text(text).c_str());
    }
}

void ControllerServer::apply(const ControlCommand& command) {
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

bool ControllerServer::apply_control_line(std::string_view line) {
    std::string error;
    const std::optional<ControlCommand> command = parse_control(line, &error);
    if (!command) {
        note("control: refused '" + std::string(line) + "': " + error);
        return false;
    }
    apply(*command);
    return true;
}

ControllerModel ControllerServer::model() const {
    std::lock_guard lock(mutex_);
    return model_;
}

std::optional<ReplayStatus> ControllerServer::replay_status() const {
    std::lock_guard lock(mutex_);
    if (!replay_) {
        return std::nullopt;
    }
    return replay_->status();
}

std::vector<LogEntry> ControllerServer::log() const {
    std::lock_guard lock(mutex_);
    return {log_.entries().begin(), log_.entries().end()};
}

std::size_t ControllerServer::log_size() const {
    std::lock_guard lock(mutex_);
    return log_.entries().size();
}

Bytes ControllerServer::last_frame(Direction direction) const {
    std::lock_guard lock(mutex_);
    return log_.last_frame(direction);
}

void ControllerServer::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

bool ControllerServer::wait_for_request(std::uint8_t command, std::chrono::milliseconds timeout,
                                        std::size_t from) const {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, timeout, [&] { return log_.has_request(command, from); });
}

bool ControllerServer::wait_for_log_size(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, timeout, [&] { return log_.entries().size() >= count; });
}

void ControllerServer::note(std::string text) {
    std::lock_guard lock(mutex_);
    record_locked({Direction::Note, {}, std::move(text)});
}

void ControllerServer::record_locked(LogEntry entry) {
    log_.record(std::move(entry));
    logged_.notify_all();
}

void ControllerServer::serve() {
    try {
        serve_loop();
    } catch (const std::exception& e) {
        note(std::string("stopped serving: ") + e.what());
    }
}

void ControllerServer::serve_loop() {
    while (!stop_.raised()) {
        std::array<netio::PollEntry, 3> fds{};
        fds[0].fd = stop_.fd();
        fds[1].fd = line_->fd();
        fds[2].fd = control_ ? control_->fd() : netio::kNoSocket;
        for (netio::PollEntry& entry : fds) {
            entry.events = POLLIN;
        }
        // Winsock refuses an entry with no socket: the control input is watched only when
        // there is one.
        const std::size_t count = fds[2].fd == netio::kNoSocket ? 2 : 3;
        const int rc = netio::poll(std::span(fds).first(count), wait_ms());
        if (const int error = netio::last_error(); rc < 0 && !netio::interrupted(error)) {
            note("poll failed: " + netio::error_text(error));
            return;
        }
        stop_.drain();
        if (stop_.raised()) {
            return;
        }
        // Control lines written before a request arrived apply to that request.
        drain_control();
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            read_line();
        } else if (rc == 0) {
            flush_input();
        }
        line_->expire(*this);
    }
}

// Until the bytes held go stale, or the line's idle connection is due to be dropped.
int ControllerServer::wait_ms() const {
    const int quiet = parser_.pending() > 0 ? kQuietMs : -1;
    const int idle = line_->idle_wait_ms();
    return quiet < 0 ? idle : idle < 0 ? quiet : std::min(quiet, idle);
}

void ControllerServer::drain_control() {
    if (!control_) {
        return;
    }
    control_->drain([this](const ControlLine& line) { take_control_line(line); },
                    [this](std::string text) { note(std::move(text)); });
}

void ControllerServer::take_control_line(const ControlLine& line) {
    if (line.too_long) {
        note("control: refused a line longer than " + std::to_string(ControlLines::kMaxLine) +
             " bytes");
    } else {
        apply_control_line(line.text);
    }
}

void ControllerServer::read_line() {
    std::array<std::uint8_t, 4096> buffer{};
    const bool frame_starts = parser_.pending() == 0;
    const LineRead got = line_->read(buffer);
    if (got.lost) {
        line_->recover(got.why, *this);
        return;
    }
    if (got.size == 0) {
        return;
    }
    if (frame_starts) {
        request_start_ = std::chrono::steady_clock::now();
    }
    for (const ParseEvent& e : parser_.feed({buffer.data(), got.size})) {
        handle(e);
    }
}

void ControllerServer::flush_input() {
    for (const ParseEvent& e : parser_.flush()) {
        handle(e);
    }
}

void ControllerServer::handle(const ParseEvent& event) {
    if (event.is_request) {
        answer(event.request);
        return;
    }
    std::lock_guard lock(mutex_);
    record_locked({Direction::Rejected, event.rejected.bytes, event.rejected.reason});
    record_locked({Direction::Note, {}, "rejected: " + event.rejected.reason});
}

void ControllerServer::note_request(const Request& request) {
    std::lock_guard lock(mutex_);
    record_locked({Direction::Request, request.raw, {}});
    line_->served();
}

bool ControllerServer::answer_from_replay(const Request& request) {
    const auto origin = std::chrono::steady_clock::now();
    ReplayAnswer answer;
    bool paced = false;
    {
        std::lock_guard lock(mutex_);
        answer = replay_->answer(request.raw);
        record_locked({Direction::Note, {}, answer.note});
        if (answer.unmatched) {
            return replay_->unmatched_policy() == UnmatchedPolicy::Silence;
        }
        paced = replay_->timing() == ReplayTiming::Paced;
        if (!answer.runs.empty()) {
            record_replayed_locked(answer.runs,
                                   paced ? reply_byte_due(request_start_, request.raw.size(), 0)
                                         : origin + answer.runs.front().offset);
        }
    }
    const SendResult sent =
        sender_.send_runs(*line_, answer.runs, paced, request.raw.size(), request_start_, origin);
    line_->served();  // a recorded delay took its time: the connection is in use
    if (!sent.note.empty()) {
        note(sent.note);
    }
    return true;
}

// Logged before it is sent, as the model's replies are, stamped when its first byte is due.
void ControllerServer::record_replayed_locked(const std::vector<TimedRun>& runs,
                                              std::chrono::steady_clock::time_point due) {
    Bytes sent;
    for (const TimedRun& run : runs) {
        sent.insert(sent.end(), run.bytes.begin(), run.bytes.end());
    }
    const auto from_now = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        due - std::chrono::steady_clock::now());
    record_locked({Direction::Reply, sent, {}, std::chrono::system_clock::now() + from_now});
}

void ControllerServer::answer(const Request& request) {
    note_request(request);
    if (replay_ && answer_from_replay(request)) {
        return;
    }
    Transmission transmission;
    {
        std::lock_guard lock(mutex_);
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
                {Direction::Reply,
                 sent,
                 {},
                 sender_.first_byte_time(transmission, request.raw.size(), request_start_)});
        }
    }
    const SendResult sent = sender_.send(*line_, transmission, request.raw.size(), request_start_);
    line_->served();  // a reply held back by a fault took its time: the connection is in use
    if (!sent.note.empty()) {
        note(sent.note);
    }
    if (sent.sent && transmission.hang_up) {
        line_->hang_up(*this);
    }
}

}  // namespace sim
