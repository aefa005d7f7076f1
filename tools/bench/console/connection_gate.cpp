/*
 * Runs one poll loop over the connections no worker is answering. A new socket enters waiting_
 * through accept_all and add; receive collects its bytes, settle checks them with read_head and
 * passes a whole request to ready_, and send_rest writes out what is left of an answer. Workers
 * bring connections back through give_back, which queues them under mutex_ and wakes the loop.
 * waiting_ belongs to the loop's thread, so stop() joins that thread before it touches the list.
 */
#include "tools/bench/console/connection_gate.h"

#include <algorithm>

#include "netio/poll.h"
#include "netio/stream_socket.h"
#include "tools/bench/console/api_body.h"
#include "tools/bench/console/http_response.h"

namespace fee_bench::console {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kReadPiece = std::size_t{16} * 1024;
constexpr std::chrono::milliseconds kAcceptPause{100};

// Best effort and never waiting: the client that is refused gets what the socket takes now.
// (Every connection here is non-blocking.)
void send_refusal(netio::Socket socket, int status, const std::string& message) {
    const std::string text = refusal_response(status, message);
    (void)netio::send_some(socket, text.data(), text.size());
    netio::stop_sending(socket);
}

netio::PollEntry poll_entry(netio::Socket socket, short events) {
    netio::PollEntry entry{};
    entry.fd = socket;
    entry.events = events;
    return entry;
}

}  // namespace

std::string refusal_response(int status, const std::string& message) {
    HttpResponse response;
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(to_text(Json{{"error", message}}), "application/json");
    return response_head(response, Closing::Close) + response.body;
}

ConnectionGate::ConnectionGate(netio::Socket listener, std::size_t max_body, Ready ready)
    : listener_(listener), max_body_(max_body), ready_(std::move(ready)) {
    // accept_all calls accept until nothing is left; on a blocking listener that last call would
    // hold up the whole loop.
    netio::set_nonblocking(listener_.get(), true);
}

ConnectionGate::~ConnectionGate() {
    stop();
}

void ConnectionGate::start() {
    thread_ = std::thread([this] { run(); });
}

void ConnectionGate::stop() {
    {
        std::lock_guard lock(mutex_);
        // Lets stop() be called again, as the destructor does: once the flag is set and the thread
        // joined, there is nothing left to close.
        if (stopping_ && !thread_.joinable()) {
            return;
        }
        stopping_ = true;
    }
    // The loop may be in a poll without a time limit, so the flag alone would not end it.
    wake_.wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    for (Waiting& waiting : waiting_) {
        close_connection(waiting.connection);
    }
    waiting_.clear();
    // give_back adds nothing more here: it tests stopping_ under mutex_, where the flag was set
    // above.
    for (Connection& connection : returned_) {
        close_connection(connection);
    }
    returned_.clear();
    listener_.reset();
}

void ConnectionGate::give_back(Connection connection) {
    std::unique_lock lock(mutex_);
    // Once stopping_ is set no loop will collect from returned_, so a worker that finishes late
    // closes its connection here.
    if (stopping_) {
        lock.unlock();
        close_connection(connection);
        return;
    }
    returned_.push_back(std::move(connection));
    lock.unlock();
    wake_.wake();
}

void ConnectionGate::add(Connection connection) {
    // With 256 waiting, the one with the earliest since is closed, even halfway through a request,
    // and the new one takes its place.
    if (waiting_.size() >= kMaxWaiting) {
        const auto oldest =
            std::min_element(waiting_.begin(), waiting_.end(),
                             [](const Waiting& a, const Waiting& b) { return a.since < b.since; });
        close_connection(oldest->connection);
        waiting_.erase(oldest);
    }
    const Clock::time_point now = Clock::now();
    // Both flags are taken before the move below empties the connection. Bytes left over from a
    // request sent behind another set unsettled: they are here already, so poll would not report
    // them.
    const bool sending = !connection.out.empty();
    const bool begun = !connection.bytes.empty();
    waiting_.push_back({std::move(connection), now,
                        now + (sending || begun ? kRequestWait : kIdleWait), begun && !sending,
                        std::nullopt});
}

void ConnectionGate::accept_all() {
    for (;;) {
        const netio::Socket socket = netio::accept_stream(listener_.get()).release();
        if (socket != netio::kNoSocket) {
            Connection connection;
            connection.fd = socket;
            add(std::move(connection));
            continue;
        }
        // Out of descriptors, the waiting client stays queued: not asked again for a while,
        // so the loop does not spin on it.
        if (netio::out_of_descriptors(netio::last_error())) {
            accept_pause_until_ = Clock::now() + kAcceptPause;
        }
        return;  // EAGAIN, or a client that left before it was taken
    }
}

void ConnectionGate::take_returned() {
    // Drained before the swap: a connection queued in between leaves its wake-up for a later
    // round, which may find nothing. In the other order the drain could swallow the wake-up of a
    // connection queued after the swap, and it would sit until something else woke the loop.
    wake_.drain();
    std::vector<Connection> back;
    {
        std::lock_guard lock(mutex_);
        back.swap(returned_);
    }
    for (Connection& connection : back) {
        add(std::move(connection));
    }
}

bool ConnectionGate::receive(Waiting& waiting) {
    Connection& connection = waiting.connection;
    const std::size_t had = connection.bytes.size();
    // Grown for the read, then cut back to what arrived: with 100 bytes held and 40 received, the
    // buffer goes to 16484 and back to 140. A failed read counts as 0 bytes.
    connection.bytes.resize(had + kReadPiece);
    std::ptrdiff_t n = -1;
    int error = 0;
    do {
        n = netio::receive_some(connection.fd, connection.bytes.data() + had, kReadPiece);
        error = n < 0 ? netio::last_error() : 0;
    } while (n < 0 && netio::interrupted(error));
    connection.bytes.resize(had + static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0)));
    // Zero bytes means the client has ended its side; a read that would merely block keeps the
    // connection.
    if (n == 0 || (n < 0 && !netio::would_block(error))) {
        close_connection(connection);
        return false;
    }
    // The first byte alone restarts the clock. Later pieces do not move the deadline, so a request
    // sent a byte at a time cannot stretch its time that way.
    if (had == 0 && n > 0) {
        waiting.since = Clock::now();  // the request has begun: it has kRequestWait to end
        waiting.deadline = waiting.since + kRequestWait;
    }
    return true;
}

bool ConnectionGate::send_rest(Waiting& waiting) {
    Connection& connection = waiting.connection;
    std::ptrdiff_t n = -1;
    int error = 0;
    do {
        n = netio::send_some(connection.fd, connection.out.data(), connection.out.size());
        error = n < 0 ? netio::last_error() : 0;
    } while (n < 0 && netio::interrupted(error));
    if (n < 0 && !netio::would_block(error)) {
        close_connection(connection);
        return false;
    }
    // A send that would block gives -1, which erases nothing. Partial progress leaves the deadline
    // as it was.
    connection.out.erase(0, static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0)));
    if (!connection.out.empty()) {
        return true;
    }
    if (connection.close_after) {
        close_connection(connection);
        return false;
    }
    // Taken whole: the connection waits for its next request, which may be here already.
    waiting.since = Clock::now();
    waiting.deadline = waiting.since + (connection.bytes.empty() ? kIdleWait : kRequestWait);
    // Bytes already held must be looked at without waiting for poll. This is also the way back
    // after a delayed kContinue, when the bytes still hold the request's head.
    waiting.unsettled = !connection.bytes.empty();
    return true;
}

// Decides what becomes of one connection after a poll round. Unsent output is handled first, so a
// following request is not handed on while the answer before it is still going out.
bool ConnectionGate::settle(Waiting& waiting, Clock::time_point now) {
    Connection& connection = waiting.connection;
    waiting.unsettled = false;
    if (!connection.out.empty()) {
        if (now < waiting.deadline) {
            return true;
        }
        close_connection(connection);  // the client did not take its answer in time
        return false;
    }
    if (connection.bytes.empty()) {
        if (now < waiting.deadline) {
            return true;
        }
        close_connection(connection);  // idle: closed without a word, as any server does
        return false;
    }
    bool whole = false;
    if (!read_head(waiting, whole)) {
        return false;
    }
    if (whole) {
        HeadScan& head = *waiting.head;
        connection.request_bytes = head.request_bytes;
        connection.request = std::move(head.request);
        // The body lies between the two counts: a head of 200 bytes in a request of 250 gives 50.
        // Bytes beyond 250 belong to the next request and stay in connection.bytes.
        connection.request.body =
            connection.bytes.substr(head.head_bytes, head.request_bytes - head.head_bytes);
        // On false, ready_ must have left the connection in place, because its socket is still
        // used here for the refusal.
        if (!ready_(connection, head.lane)) {
            send_refusal(connection.fd, 503, "the console is busy, try again");
            close_connection(connection);
        }
        return false;
    }
    // Tested after completeness, so a request that is whole when its deadline passes is still
    // handed on.
    if (now >= waiting.deadline) {
        send_refusal(connection.fd, 408,
                     "the request did not arrive whole within " +
                         std::to_string(kRequestWait.count() / 1000) + " s");
        close_connection(connection);
        return false;
    }
    return true;
}

bool ConnectionGate::read_head(Waiting& waiting, bool& whole) {
    Connection& connection = waiting.connection;
    // The scan is repeated until the head is whole, then kept, so the arriving pieces of a long
    // body do not cause it to be read again.
    if (!waiting.head) {
        HeadScan scan = scan_head(connection.bytes, kMaxHead, max_body_);
        if (scan.outcome == HeadScan::Outcome::Refused) {
            send_refusal(connection.fd, scan.status, scan.message);
            close_connection(connection);
            return false;
        }
        if (scan.head_bytes == 0) {
            whole = false;
            return true;  // the head is still coming
        }
        waiting.head = std::move(scan);
    }
    whole = connection.bytes.size() >= waiting.head->request_bytes;
    if (!whole && waiting.head->wants_continue) {
        // Cleared before sending, so the client is told once. A body that came along with its head
        // needs no such answer.
        waiting.head->wants_continue = false;
        // What the socket does not take now goes as an answer's rest would.
        const std::ptrdiff_t n =
            netio::send_some(connection.fd, kContinue.data(), kContinue.size());
        connection.out = kContinue.substr(static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0)));
    }
    return true;
}

// Gives -1 (no limit) with nothing waiting and no pause, 0 when some bytes are still unsettled,
// and otherwise the time to the nearest deadline or the end of the pause.
int ConnectionGate::poll_timeout(Clock::time_point now) const {
    const bool paused = now < accept_pause_until_;
    if (waiting_.empty() && !paused) {
        return -1;
    }
    Clock::time_point next = paused ? accept_pause_until_ : waiting_.front().deadline;
    for (const Waiting& waiting : waiting_) {
        if (waiting.unsettled) {
            return 0;
        }
        next = std::min(next, waiting.deadline);
    }
    // Rounded up: with 2.3 ms left, a poll of 2 ms would end too early and find nothing due, so it
    // waits 3. A deadline already past clamps to 0.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60000));
}

void ConnectionGate::run() {
    // The connections first, in waiting_'s order; then the wake-up and, while accepting, the
    // listening socket.
    std::vector<netio::PollEntry> entries;
    for (;;) {
        const bool accepting = Clock::now() >= accept_pause_until_;
        entries.clear();
        for (const Waiting& waiting : waiting_) {
            const short events = waiting.connection.out.empty() ? POLLIN : POLLOUT;
            entries.push_back(poll_entry(waiting.connection.fd, events));
        }
        const std::size_t wake_at = entries.size();
        entries.push_back(poll_entry(wake_.readable(), POLLIN));
        // During a pause the listener is left out, since its queued client would make each poll
        // return at once.
        if (accepting) {
            entries.push_back(poll_entry(listener_.get(), POLLIN));
        }
        const int ready = netio::poll(entries, poll_timeout(Clock::now()));
        if (ready < 0 && !netio::interrupted(netio::last_error())) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        // Read what came for the connections polled, before the list changes.
        std::vector<bool> alive(waiting_.size(), true);
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            // After a timeout or an interruption revents are not read, but settle still runs
            // below, since deadlines pass without any event.
            const short revents = ready > 0 ? entries[i].revents : short{0};
            if (!waiting_[i].connection.out.empty()) {
                if ((revents & (POLLOUT | POLLHUP | POLLERR)) != 0) {
                    alive[i] = send_rest(waiting_[i]);
                }
            } else if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                alive[i] = receive(waiting_[i]);
            }
        }
        std::vector<Waiting> kept;
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            if (alive[i] && settle(waiting_[i], now)) {
                kept.push_back(std::move(waiting_[i]));
            }
        }
        // New and returned connections are added after this point; earlier, they would break the
        // match between entries[i] and waiting_[i].
        waiting_.swap(kept);
        if (ready > 0 && (entries[wake_at].revents & POLLIN) != 0) {
            take_returned();
        }
        // The entry at wake_at + 1 exists when accepting was true as the list was built, so that
        // is tested before the index is used.
        if (ready > 0 && accepting && (entries[wake_at + 1].revents & POLLIN) != 0) {
            accept_all();
        }
    }
}

}  // namespace fee_bench::console
