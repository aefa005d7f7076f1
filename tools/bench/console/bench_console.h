// One bench in one process: the controller simulator on its line, the reader's bench
// directory, and what the console shows of them. A watcher thread turns the simulator's log
// entries (handed over through a bounded queue, so the simulator never waits for it) and the
// directory's changes into state and events for the page; a read of the frame log takes in
// what is waiting first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/controller/controller_server.h"
#include "sim/controller/program_options.h"
#include "tools/bench/console/event_hub.h"
#include "tools/bench/console/frame_feed.h"
#include "tools/bench/console/reader_side.h"

namespace fee_bench::console {

struct ServeOptions {
    std::string dir;  // the reader's bench directory
    // The controller simulator, as the simulator's own options ask for it (--link, --device,
    // --controller-listen for its --listen, --pace, --state, --records, --log, --replay and
    // what goes with it); its pseudo-terminal when neither a device nor a listener is asked for.
    sim::ProgramChoices controller;
    std::string listen = "127.0.0.1";
    int port = 0;
    std::vector<std::string> allow_hosts;  // more names the console answers to
    std::string token_file;                // the console's token, read from this file
};

class BenchConsole {
  public:
    // Log entries waiting for the watcher beyond this many are dropped (and counted).
    static constexpr std::size_t kEntryQueueLimit = 4096;

    // Starts the simulator and the watcher; throws std::system_error or std::runtime_error.
    explicit BenchConsole(const ServeOptions& options);
    ~BenchConsole();
    BenchConsole(const BenchConsole&) = delete;
    BenchConsole& operator=(const BenchConsole&) = delete;

    EventHub& hub() { return hub_; }
    std::string line_path() const { return controller_->line_address(); }
    // False only for a controller listening on an address other than loopback.
    bool line_on_loopback() const { return controller_->on_loopback(); }

    nlohmann::json state();
    nlohmann::json controller_state();
    // Where the replay stands; {"replaying": false} without one.
    nlohmann::json replay_state();
    nlohmann::json records(std::size_t from, std::size_t count);
    nlohmann::json frames(std::uint64_t after, std::size_t limit);

    // The reader's side; its changes are published at once, a host's within kWatchPeriod.
    const ReaderSide& reader() const { return reader_; }
    void reader_changed();

    void set_fault(const sim::Fault& fault, bool once);
    void clear_faults();
    void reset_controller();

    void stop();

  private:
    void observe(const sim::LogEntry& entry);  // on the simulator's thread
    void watch();
    // Turns what the simulator handed over into frame rows and publishes them; true when
    // there was any.
    bool collect();
    void publish_controller();
    void publish_reader(bool force);

    ServeOptions options_;
    EventHub hub_;
    ReaderSide reader_;

    std::mutex collect_mutex_;  // one collector at a time
    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<sim::LogEntry> queue_;
    std::size_t dropped_entries_ = 0;
    bool stopping_ = false;

    std::mutex feed_mutex_;  // guards feed_ and last_controller_
    FrameFeed feed_;
    std::string last_controller_;
    std::mutex reader_mutex_;  // guards published_generation_
    std::uint64_t published_generation_ = 0;

    std::unique_ptr<sim::ControllerServer> controller_;
    std::thread watcher_;
};

}  // namespace fee_bench::console
