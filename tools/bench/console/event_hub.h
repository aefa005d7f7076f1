// Hands events from the bench to every open event stream. Publishing never waits for a
// client: each client has a bounded queue, and a client that falls behind loses its queue and
// is told to fetch the whole state again ("resync"), so one slow tab cannot hold up the
// simulator, the other tabs or the memory of the process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fee_bench::console {

// One server-sent event: "event: NAME\ndata: DATA\n\n" (DATA holds no newline).
struct Event {
    std::string name;
    std::string data;
};
std::string format_event(const Event& event);

class EventHub {
  public:
    static constexpr std::size_t kDefaultQueueLimit = 512;
    static constexpr std::size_t kDefaultClientLimit = 48;

    class Client;
    explicit EventHub(std::size_t queue_limit = kDefaultQueueLimit,
                      std::size_t client_limit = kDefaultClientLimit);

    // A new stream; none when the hub is closed or has client_limit streams already.
    std::shared_ptr<Client> subscribe();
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
    bool closed_ = false;
};

class EventHub::Client {
  public:
    explicit Client(std::size_t limit) : limit_(limit) {}
    // The text to send next: queued events, a "resync" event after an overflow, or a comment
    // line when nothing happened for `idle` (so a closed tab is noticed). Nothing once closed.
    std::optional<std::string> next(std::chrono::milliseconds idle);
    std::size_t dropped() const;

  private:
    friend class EventHub;
    void push(const std::string& text);
    void close();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    std::size_t limit_;
    std::size_t dropped_ = 0;
    bool overflowed_ = false;
    bool closed_ = false;
};

}  // namespace fee_bench::console
