// The simulated controller on a pseudo-terminal. A serving thread reads requests from the
// master side and answers them from the model, with the planned fault applied; a host opens
// the slave side (or a symlink to it) as its serial port. The controller keeps a slave
// descriptor of its own open, so the host's opens and closes never hang the line up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/controller/control_command.h"
#include "sim/controller/controller_model.h"
#include "sim/controller/faults.h"
#include "sim/controller/frame_log.h"
#include "sim/controller/request_parser.h"
#include "sim/controller/responder.h"
#include "sim/controller/unique_fd.h"

namespace sim {

struct PtyOptions {
    AddressFilter address;
    Fault standing_fault;  // applied to every reply until cleared
    std::size_t seed_records = ControllerModel::kDefaultRecords;
    std::string log_path;           // the hex text log; none when empty
    int control_fd = -1;            // control lines, read before each request
    std::function<void()> on_quit;  // a `quit` line; runs on the serving thread
    // Sees every log entry as it is logged, on the serving thread and under the controller's
    // lock: it must hand the entry on without waiting (and must not call the controller).
    std::function<void(const LogEntry&)> observer;
};

class PtyController {
  public:
    // Opens the pseudo-terminal and starts serving; throws std::system_error when it cannot.
    explicit PtyController(PtyOptions options = {});
    ~PtyController();
    PtyController(const PtyController&) = delete;
    PtyController& operator=(const PtyController&) = delete;

    // The slave device the host opens; a new one after the line vanished.
    std::string slave_path() const;
    // Keeps a symlink at path to the current slave, replacing what was there; it is re-pointed
    // after the line vanishes and removed on destruction. Throws std::system_error.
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
    // exchanges.
    template <typename F>
    decltype(auto) with_model(F&& f) {
        std::lock_guard lock(mutex_);
        return f(model_);
    }
    // As with_model, read-only, with the faults planned for the coming replies.
    template <typename F>
    decltype(auto) with_state(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(model_, plan_);
    }
    ControllerModel model() const;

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
    struct Line {
        UniqueFd master;
        UniqueFd slave;  // ours, held open for the line's whole life
        std::string path;
    };
    static Line open_line();

    void serve();
    void serve_loop();
    void read_master();
    void drain_control();
    void handle(const ParseEvent& event);
    void answer(const Request& request);
    bool send(const Transmission& transmission);
    bool write_all(const Bytes& bytes);
    bool pause(std::chrono::milliseconds delay);  // false when stopping
    void renew_line();
    void repoint_links();

    void record(Direction direction, Bytes bytes, std::string text = {});
    void note(std::string text) { record(Direction::Note, {}, std::move(text)); }
    void record_locked(LogEntry entry);

    PtyOptions options_;
    UniqueFd wake_read_;
    UniqueFd wake_write_;
    RequestParser parser_;      // the serving thread's own
    std::string control_text_;  // a control line still arriving

    mutable std::mutex mutex_;  // guards everything below
    mutable std::condition_variable logged_;
    Line line_;
    std::vector<std::string> links_;
    ControllerModel model_;
    FaultPlan plan_;
    std::vector<LogEntry> log_;
    std::FILE* log_file_ = nullptr;

    std::atomic<bool> stopping_{false};

    std::thread thread_;
};

}  // namespace sim
