/*
 * Turns each event into server-sent text once and fans it out to a bounded queue per stream, which
 * next() empties in one piece. The hub's mutex guards the client list and the closed flag; each
 * client's own mutex guards its queue, byte count and flags. Where both are held the hub's is
 * taken first, and next() takes only the client's, so a stream asleep in it holds up no publish.
 */
#include "tools/bench/console/event_hub.h"

#include <algorithm>

namespace fee_bench::console {

std::string format_event(const Event& event) {
    return "event: " + event.name + "\ndata: " + event.data + "\n\n";
}

EventHub::EventHub(std::size_t queue_limit, std::size_t client_limit, std::size_t queue_bytes)
    : queue_limit_(queue_limit), client_limit_(client_limit), queue_bytes_(queue_bytes) {}

std::shared_ptr<EventHub::Client> EventHub::subscribe(std::function<bool()> gone) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return nullptr;
    }
    if (clients_.size() >= client_limit_) {
        // A stream's own end comes only when it next writes; a client that left and came
        // straight back must not find its old place still taken.
        std::erase_if(clients_, [](const std::shared_ptr<Client>& client) {
            // Runs with the hub's mutex held, which is not recursive, so the callback must not
            // call back into the hub.
            if (!client->gone()) {
                return false;
            }
            // Whoever still holds the pointer may be asleep in next(); once erased here, no later
            // publish or close of the hub would wake it.
            client->close();
            return true;
        });
    }
    if (clients_.size() >= client_limit_) {
        return nullptr;
    }
    clients_.push_back(std::make_shared<Client>(queue_limit_, queue_bytes_, std::move(gone)));
    return clients_.back();
}

void EventHub::unsubscribe(const std::shared_ptr<Client>& client) {
    std::lock_guard lock(mutex_);
    std::erase(clients_, client);
}

void EventHub::publish(const Event& event) {
    const auto text = std::make_shared<const std::string>(format_event(event));
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Client>& client : clients_) {
        client->push(text, event);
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

void EventHub::Client::push(const std::shared_ptr<const std::string>& text, const Event& event) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        if (overflowed_) {
            ++dropped_;
            return;
        }
        if (event.snapshot) {
            // The newer snapshot stands for the older one, which goes unsent.
            const auto old = std::find_if(queue_.begin(), queue_.end(), [&](const Queued& q) {
                return q.snapshot == event.name;
            });
            // Taking the old text off before the limits are checked lets a replacement into a full
            // queue: of 512 queued, 511 remain and the new one joins at the back.
            if (old != queue_.end()) {
                bytes_ -= old->text->size();
                queue_.erase(old);
                ++dropped_;
            }
        }
        if (queue_.size() >= limit_ || bytes_ + text->size() > byte_limit_) {
            // The 1 is the event that did not fit: a full queue of 512 adds 513. A text larger
            // than byte_limit_ alone ends here even when the queue is empty.
            dropped_ += queue_.size() + 1;
            queue_.clear();
            bytes_ = 0;
            overflowed_ = true;
        } else {
            queue_.push_back({text, event.snapshot ? event.name : std::string()});
            bytes_ += text->size();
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
    // Checked first, so events still queued at the close go unsent.
    if (closed_) {
        return std::nullopt;
    }
    if (overflowed_) {
        // Lets push() queue again; until now it only counted what came as dropped.
        overflowed_ = false;
        return format_event({"resync", "{}"});
    }
    if (queue_.empty()) {
        return std::string(": idle\n\n");
    }
    std::string text;
    text.reserve(bytes_);
    for (const Queued& q : queue_) {
        text += *q.text;
    }
    queue_.clear();
    bytes_ = 0;
    return text;
}

std::size_t EventHub::Client::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::size_t EventHub::Client::queued_bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace fee_bench::console
