#include "tools/bench/console/bench_console.h"

#include <chrono>

#include "tools/bench/console/api_body.h"
#include "tools/bench/console/controller_json.h"
#include "tools/bench/console/replay_json.h"

namespace fee_bench::console {
namespace {

using Json = nlohmann::json;
// The watcher collects what the simulator handed over this often; the simulator itself wakes
// nobody, so a busy line costs it no more than a push onto a queue.
constexpr std::chrono::milliseconds kCollectPeriod{25};
// How often the bench directory's watch is asked for changes; the files themselves are looked
// at only when it reports some.
constexpr std::chrono::milliseconds kWatchPeriod{100};

}  // namespace

BenchConsole::BenchConsole(const ServeOptions& options) : options_(options), reader_(options.dir) {
    sim::ServeOptions controller = options_.controller.controller;
    controller.on_log = [this](const sim::LogEntry& entry) { observe(entry); };
    controller_ = std::make_unique<sim::ControllerServer>(std::move(controller));
    if (!options_.controller.link.empty()) {
        controller_->link(options_.controller.link);
    }
    watcher_ = std::thread([this] { watch(); });
}

BenchConsole::~BenchConsole() {
    stop();
}

void BenchConsole::stop() {
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    queue_ready_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
    hub_.close();
    if (controller_) {
        controller_->stop();
    }
}

void BenchConsole::observe(const sim::LogEntry& entry) {
    {
        std::lock_guard lock(queue_mutex_);
        if (queue_.size() >= kEntryQueueLimit) {
            ++dropped_entries_;
            return;
        }
        queue_.push_back(entry);
    }
}

void BenchConsole::watch() {
    auto last_look = std::chrono::steady_clock::time_point{};
    for (;;) {
        {
            std::unique_lock lock(queue_mutex_);
            queue_ready_.wait_for(lock, kCollectPeriod, [this] { return stopping_; });
            if (stopping_) {
                return;
            }
        }
        if (std::chrono::steady_clock::now() - last_look >= kWatchPeriod) {
            last_look = std::chrono::steady_clock::now();
            publish_reader(false);
        }
        if (collect()) {
            publish_controller();
        }
    }
}

// On the watcher's thread and before the frame log is read, so that a client that saw its
// host's reply finds that exchange in the log: the simulator logs a reply before it sends it.
// One collector at a time keeps the published rows in order.
bool BenchConsole::collect() {
    std::lock_guard order(collect_mutex_);
    std::deque<sim::LogEntry> entries;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(queue_mutex_);
        entries.swap(queue_);
        std::swap(dropped, dropped_entries_);
    }
    if (dropped > 0) {
        entries.push_back({sim::Direction::Note,
                           {},
                           "the console fell behind: " + std::to_string(dropped) +
                               " entries of the simulator's log are not shown",
                           std::chrono::system_clock::now()});
    }
    std::vector<Json> rows;
    {
        std::lock_guard lock(feed_mutex_);
        for (const sim::LogEntry& entry : entries) {
            for (Json& row : feed_.add(entry)) {
                rows.push_back(std::move(row));
            }
        }
        // A host's wait that nothing answered shows once its time is up.
        for (Json& row : feed_.expire(std::chrono::system_clock::now())) {
            rows.push_back(std::move(row));
        }
    }
    for (const Json& row : rows) {
        hub_.publish({"frame", to_text(row)});
    }
    return !entries.empty() || !rows.empty();
}

void BenchConsole::publish_controller() {
    const std::string text = to_text(controller_state());
    {
        std::lock_guard lock(feed_mutex_);
        if (text == last_controller_) {
            return;
        }
        last_controller_ = text;
    }
    hub_.publish({"controller", text, true});
}

// The reader's state goes out again when the directory's files change: a host's call, a field
// file edited by hand, or a change made here.
void BenchConsole::publish_reader(bool force) {
    std::lock_guard lock(reader_mutex_);
    const std::uint64_t generation = reader_.refresh();
    if (!force && generation == published_generation_) {
        return;
    }
    published_generation_ = generation;
    hub_.publish({"reader", to_text(reader_.state()), true});
}

void BenchConsole::reader_changed() {
    publish_reader(true);
}

// Copied under the simulator's lock and turned into JSON outside it, so the serving thread
// never waits for the formatting.
Json BenchConsole::controller_state() {
    const auto [model, plan] = controller_->with_state(
        [](const sim::ControllerModel& m, const sim::FaultPlan& p) { return std::pair(m, p); });
    Json state = controller_json(model, plan);
    // Only while replaying, so a console without a capture shows what it always did.
    if (const std::optional<sim::ReplayStatus> replay = controller_->replay_status()) {
        state["replay"] = replay_json(*replay);
    }
    return state;
}

Json BenchConsole::replay_state() {
    const std::optional<sim::ReplayStatus> replay = controller_->replay_status();
    if (!replay) {
        return {{"replaying", false}};
    }
    Json state = replay_json(*replay);
    state["replaying"] = true;
    return state;
}

Json BenchConsole::records(std::size_t from, std::size_t count) {
    const sim::ControllerModel model = controller_->model();
    return records_json(model, from, count);
}

Json BenchConsole::frames(std::uint64_t after, std::size_t limit) {
    if (collect()) {
        publish_controller();
    }
    std::lock_guard lock(feed_mutex_);
    return {{"last_seq", feed_.last_seq()}, {"frames", feed_.since(after, limit)}};
}

Json BenchConsole::state() {
    std::uint64_t last = 0;
    {
        std::lock_guard lock(feed_mutex_);
        last = feed_.last_seq();
    }
    return {{"controller", controller_state()},
            {"reader", reader_.state()},
            {"line", controller_->line_address()},
            {"link", options_.controller.link},
            {"last_seq", last}};
}

// Through the simulator's control commands, so the frame log notes each change.
void BenchConsole::set_fault(const sim::Fault& fault, bool once) {
    sim::ControlCommand command;
    command.kind = once ? sim::ControlCommand::Kind::FaultOnce : sim::ControlCommand::Kind::Fault;
    command.fault = fault;
    controller_->apply(command);
    publish_controller();
}

void BenchConsole::clear_faults() {
    sim::ControlCommand command;
    command.kind = sim::ControlCommand::Kind::Clear;
    controller_->apply(command);
    publish_controller();
}

void BenchConsole::reset_controller() {
    sim::ControlCommand command;
    command.kind = sim::ControlCommand::Kind::Reset;
    controller_->apply(command);
    publish_controller();
}

}  // namespace fee_bench::console
