/*
 * Fans each event out to one bounded queue per subscriber. publish() formats the text once and
 * pushes it to each client under the hub's lock, and whoever serves a stream drains that client's
 * queue with next(). The hub's mutex is taken before a client's, and next() takes only its own
 * client's and gives it up while waiting, so an idle stream does not hold up publish().
 */
#include "tools/bench/console/event_hub.h"

#include <algorithm>

namespace fee_bench::console {

std::string format_event(const Event& event) {
    return "event: " + event.name + "\ndata: " + event.data + "\n\n";
}

EventHub::EventHub(std::size_t queue_limit, std::size_t client_limit)
    : queue_limit_(queue_limit), client_limit_(client_limit) {}

std::shared_ptr<EventHub::Client> EventHub::subscribe() {
    std::lock_guard lock(mutex_);
    if (closed_ || clients_.size() >= client_limit_) {
        return nullptr;
    }
    clients_.push_back(std::make_shared<Client>(queue_limit_));
    return clients_.back();
}

void EventHub::unsubscribe(const std::shared_ptr<Client>& client) {
    std::lock_guard lock(mutex_);
    std::erase(clients_, client);
}

void EventHub::publish(const Event& event) {
    const std::string text = format_event(event);
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Client>& client : clients_) {
        client->push(text);
    }
}

void EventHub::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const std::shared_ptr<Client>& client : clients_) {
        client->close();
    }
    clients_.clear();
}

std::size_t EventHub::clients() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

void EventHub::Client::push(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        if (queue_.size() >= limit_) {
            // The whole backlog goes, along with the event that found no room: at a limit of 512
            // that counts 513. Later events are only counted until next() hands out the resync, as
            // the client will fetch the whole state anyway.
            dropped_ += queue_.size() + 1;
            queue_.clear();
            overflowed_ = true;
        } else if (!overflowed_) {
            queue_.push_back(text);
        } else {
            ++dropped_;
        }
    }
    ready_.notify_one();
}

void EventHub::Client::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_one();
}

std::optional<std::string> EventHub::Client::next(std::chrono::milliseconds idle) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, idle, [this] { return closed_ || overflowed_ || !queue_.empty(); });
    // Checked first, so text still queued at the close is not handed out.
    if (closed_) {
        return std::nullopt;
    }
    if (overflowed_) {
        // push() queues again from here on. The queue is empty at this point, since nothing enters
        // it while the flag is set.
        overflowed_ = false;
        return format_event({"resync", "{}"});
    }
    if (queue_.empty()) {
        return std::string(": idle\n\n");
    }
    std::string text;
    while (!queue_.empty()) {
        text += queue_.front();
        queue_.pop_front();
    }
    return text;
}

std::size_t EventHub::Client::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace fee_bench::console
