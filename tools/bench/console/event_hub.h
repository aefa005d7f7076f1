// Hands events from the bench to every open event stream. Publishing never waits for a
// client: each client has a queue bounded in events and in bytes, and a client that falls
// behind loses its queue and is told to fetch the whole state again ("resync"), so one slow tab
// cannot hold up the simulator, the other tabs or the memory of the process. An event's text is
// made once and shared by every queue that holds it, and a snapshot (the whole controller or
// reader state) replaces the one of its kind still queued: a stream that does not read keeps
// only the newest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fee_bench::console {

// One server-sent event: "event: NAME\ndata: DATA\n\n" (DATA holds no newline). A snapshot
// stands for all of its kind before it.
struct Event {
    std::string name;
    std::string data;
    bool snapshot = false;
};
std::string format_event(const Event& event);

class EventHub {
  public:
    static constexpr std::size_t kDefaultQueueLimit = 512;
    static constexpr std::size_t kDefaultQueueBytes = std::size_t{1024} * 1024;
    static constexpr std::size_t kDefaultClientLimit = 48;

    class Client;
    explicit EventHub(std::size_t queue_limit = kDefaultQueueLimit,
                      std::size_t client_limit = kDefaultClientLimit,
                      std::size_t queue_bytes = kDefaultQueueBytes);

    // A new stream; none when the hub is closed or has client_limit streams already. gone, when
    // given, tells whether the stream's client has left: a full hub first lets go of the
    // streams whose clients have, so that a client that reconnects at once finds its place.
    std::shared_ptr<Client> subscribe(std::function<bool()> gone = {});
    void unsubscribe(const std::shared_ptr<Client>& client);
    // Queues the event for every client; never blocks on one.
    void publish(const Event& event);
    // Wakes every client and refuses new ones: their next() returns nothing from then on.
    void close();
    std::size_t clients() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Client>> clients_;
    std::size_t queue_limit_;
    std::size_t client_limit_;
    std::size_t queue_bytes_;
    bool closed_ = false;
};

class EventHub::Client {
  public:
    Client(std::size_t limit, std::size_t byte_limit, std::function<bool()> gone)
        : limit_(limit), byte_limit_(byte_limit), gone_(std::move(gone)) {}
    // The text to send next: queued events, a "resync" event after an overflow, or a comment
    // line when nothing happened for `idle` (so a closed tab is noticed). Nothing once closed.
    std::optional<std::string> next(std::chrono::milliseconds idle);
    std::size_t dropped() const;
    // The bytes queued for this client now.
    std::size_t queued_bytes() const;

  private:
    friend class EventHub;
    struct Queued {
        std::shared_ptr<const std::string> text;
        std::string snapshot;  // a snapshot's kind; empty for any other event
    };
    void push(const std::shared_ptr<const std::string>& text, const Event& event);
    void close();
    bool gone() const { return gone_ && gone_(); }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Queued> queue_;
    std::size_t bytes_ = 0;
    std::size_t limit_;
    std::size_t byte_limit_;
    std::function<bool()> gone_;
    std::size_t dropped_ = 0;
    bool overflowed_ = false;
    bool closed_ = false;
};

}  // namespace fee_bench::console
