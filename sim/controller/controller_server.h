// The simulated controller served on a line: a serving thread reads requests from the line and
// answers them from the model, with the planned fault applied, optionally paced as a real
// 9600 baud line would pace them. The caller chooses the line: one it made itself (line.h), or
// the one the options name (line_choice.h): a pseudo-terminal of its own (a host opens its
// slave side, or a symlink to it, as its serial port), a serial device that exists already (a
// USB adapter on a cable to the host, one end of a linked pseudo-terminal pair), held
// exclusively, or a TCP listener. Control lines, the log and the state file are each kept by a
// class of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "sim/controller/control_command.h"
#include "sim/controller/control_source.h"
#include "sim/controller/controller_model.h"
#include "sim/controller/faults.h"
#include "sim/controller/frame_log.h"
#include "sim/controller/line.h"
#include "sim/controller/path_refused.h"
#include "sim/controller/replay.h"
#include "sim/controller/reply_sender.h"
#include "sim/controller/request_parser.h"
#include "sim/controller/responder.h"
#include "sim/controller/session_log.h"
#include "sim/controller/state_file.h"
#include "sim/controller/state_keeper.h"
#include "sim/controller/stop_signal.h"

namespace sim {

struct ServeOptions {
    AddressFilter address;
    Fault standing_fault;  // applied to every reply until cleared
    std::size_t seed_records = ControllerModel::kDefaultRecords;
    std::string log_path;           // the hex text log; none when empty
    int control_fd = -1;            // control lines, read before each request
    std::string control_path;       // or: make a FIFO here and read control lines from it
    std::function<void()> on_quit;  // a `quit` line; runs on the serving thread
    // The line, when the caller gives none: this serial device at 9600 8N1 raw, or the TCP
    // listener below; a new pseudo-terminal when both are empty.
    std::string device;
    // Or listen on TCP instead: tcp://HOST:PORT or rfc2217://HOST:PORT (port 0: any free one).
    std::string listen;
    // On TCP, a connection that sends no request for this long is closed: a host sends its
    // request as it connects, and a silent client must not hold the line from the hosts
    // waiting behind it.
    std::chrono::milliseconds idle_close{3000};
    // Send replies at the line rate of 9600 8N1, after the request's own time on the wire.
    bool pace = false;
    // Keep the model in this file: read at the start, rewritten after every change.
    std::string state_path;
    // Sees every log entry as it is made, on the thread that makes it and under the
    // controller's lock: it must not call back into the controller.
    std::function<void(const LogEntry&)> on_log;
    // Answer as this capture recorded (replay.h); none: the model answers every request.
    std::shared_ptr<const ReplayPlan> replay;
};

class ControllerServer : private LineHost {
  public:
    // Opens the line the options name and starts serving. Throws PathRefused for a control
    // path that holds something else, or a device that is no terminal or is in use;
    // StateRefused for a state file that is not a valid state; std::invalid_argument for a line
    // this system cannot serve; std::system_error otherwise.
    explicit ControllerServer(ServeOptions options = {});
    // Serves the line given, which must not be null; the options may then name no device and
    // no listener (std::invalid_argument). Throws as above otherwise.
    ControllerServer(std::unique_ptr<Line> line, ServeOptions options);
    ~ControllerServer() override;
    ControllerServer(const ControllerServer&) = delete;
    ControllerServer& operator=(const ControllerServer&) = delete;

    // What a host opens to reach the controller: a pseudo-terminal's slave (a new one after
    // the line vanished), the device, or the listener's tcp:// or rfc2217:// URL.
    std::string line_address() const;
    // False only for a line reached from other machines (a TCP listener not on loopback).
    bool on_loopback() const;
    // Keeps a symlink at path to a pseudo-terminal's current slave (see LinkClaim for what it
    // may replace); it is re-pointed after the line vanishes and removed on destruction while
    // still ours. Throws PathRefused (also for a device or a listener) or std::system_error.
    void link(const std::string& path);

    void set_fault(const Fault& fault);       // until cleared
    void set_fault_once(const Fault& fault);  // for the next answered request only
    void clear_faults();
    void reset();  // the model and the faults as they were at construction
    void reseed(std::size_t records);
    // Carries out a control command; a `quit` calls on_quit.
    void apply(const ControlCommand& command);
    // Parses and carries out one control line; false (and a note in the log) when unknown.
    bool apply_control_line(std::string_view line);

    // Runs f on the model under the controller's lock: to inspect or change it between
    // exchanges. A state file is rewritten afterwards if f changed the model.
    template <typename F>
    decltype(auto) with_model(F&& f) {
        std::lock_guard lock(mutex_);
        if constexpr (std::is_void_v<decltype(f(model_))>) {
            f(model_);
            persist_locked();
        } else {
            decltype(auto) result = f(model_);
            persist_locked();
            return result;
        }
    }
    // As with_model, read-only, with the faults planned for the coming replies.
    template <typename F>
    decltype(auto) with_state(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(model_, plan_);
    }
    ControllerModel model() const;
    // Where a replay stands; none when the controller replays no capture.
    std::optional<ReplayStatus> replay_status() const;

    // The latest SessionLog::kCapacity entries, oldest first, and how many there are.
    std::vector<LogEntry> log() const;
    std::size_t log_size() const;
    // The bytes of the last logged frame that went in direction; empty when there is none.
    Bytes last_frame(Direction direction) const;
    void clear_log();
    // Waits until a request with this command code is logged at entry `from` or later; the
    // host of a write-only command returns before the simulator has read its frame.
    bool wait_for_request(std::uint8_t command, std::chrono::milliseconds timeout,
                          std::size_t from = 0) const;
    // Waits until the log holds at least count entries.
    bool wait_for_log_size(std::size_t count, std::chrono::milliseconds timeout) const;

    // Stops serving and joins the thread; the destructor calls it.
    void stop();

  private:
    void serve();
    void serve_loop();
    int wait_ms() const;
    void read_line();
    void drain_control();
    void take_control_line(const ControlLine& line);
    void handle(const ParseEvent& event);
    void answer(const Request& request);
    void note_request(const Request& request);
    // The replayed reply for a request, sent; false when the model is to answer it instead.
    bool answer_from_replay(const Request& request);
    void record_replayed_locked(const std::vector<TimedRun>& runs,
                                std::chrono::steady_clock::time_point due);
    void persist_locked();

    void note(std::string text) override;
    void flush_input() override;
    bool pause(std::chrono::milliseconds delay) override { return stop_.pause(delay); }
    void record_locked(LogEntry entry);

    ServeOptions options_;
    StopSignal stop_;
    std::unique_ptr<Line> line_;  // never replaced; a pseudo-terminal renews itself inside
    ReplySender sender_;
    RequestParser parser_;                    // the serving thread's own
    std::unique_ptr<ControlSource> control_;  // none where the system has no control input
    std::chrono::steady_clock::time_point request_start_{};  // its first byte's arrival

    mutable std::mutex mutex_;  // guards everything below
    mutable std::condition_variable logged_;
    ControllerModel model_;
    ModelState initial_state_;  // what `reset` returns to
    StateKeeper state_;
    FaultPlan plan_;
    SessionLog log_;
    std::optional<Replayer> replay_;

    std::thread thread_;
};

}  // namespace sim
