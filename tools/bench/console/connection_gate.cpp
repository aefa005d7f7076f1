#include "tools/bench/console/connection_gate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "tools/bench/console/api_body.h"

namespace fee_bench::console {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kReadPiece = std::size_t{16} * 1024;
constexpr std::chrono::milliseconds kAcceptPause{100};

const char* reason_of(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Service Unavailable";
    }
}

// Best effort and never waiting: the client that is refused gets what the socket takes now.
void send_refusal(int fd, int status, const std::string& message) {
    const std::string text = refusal_response(status, message);
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
}

}  // namespace

std::string refusal_response(int status, const std::string& message) {
    const std::string body = to_text(Json{{"error", message}});
    return "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
           "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

ConnectionGate::ConnectionGate(int listen_fd, std::size_t max_body, Ready ready)
    : listen_fd_(listen_fd), max_body_(max_body), ready_(std::move(ready)) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make the console's wake-up pipe");
    }
    wake_read_ = ends[0];
    wake_write_ = ends[1];
    ::fcntl(listen_fd_, F_SETFL, ::fcntl(listen_fd_, F_GETFL) | O_NONBLOCK);
}

ConnectionGate::~ConnectionGate() {
    stop();
    ::close(wake_read_);
    ::close(wake_write_);
}

void ConnectionGate::start() {
    thread_ = std::thread([this] { run(); });
}

void ConnectionGate::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !thread_.joinable()) {
            return;
        }
        stopping_ = true;
    }
    const char wake = 1;
    (void)::write(wake_write_, &wake, 1);
    if (thread_.joinable()) {
        thread_.join();
    }
    for (Waiting& waiting : waiting_) {
        close_connection(waiting.connection);
    }
    waiting_.clear();
    for (Connection& connection : returned_) {
        close_connection(connection);
    }
    returned_.clear();
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
}

void ConnectionGate::give_back(Connection connection) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
        lock.unlock();
        close_connection(connection);
        return;
    }
    returned_.push_back(std::move(connection));
    lock.unlock();
    const char wake = 1;
    (void)::write(wake_write_, &wake, 1);
}

void ConnectionGate::add(Connection connection) {
    if (waiting_.size() >= kMaxWaiting) {
        const auto oldest =
            std::min_element(waiting_.begin(), waiting_.end(),
                             [](const Waiting& a, const Waiting& b) { return a.since < b.since; });
        close_connection(oldest->connection);
        waiting_.erase(oldest);
    }
    const Clock::time_point now = Clock::now();
    const bool sending = !connection.out.empty();
    const bool begun = !connection.bytes.empty();
    waiting_.push_back({std::move(connection), now,
                        now + (sending || begun ? kRequestWait : kIdleWait), begun && !sending});
}

void ConnectionGate::accept_all() {
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            Connection connection;
            connection.fd = fd;
            add(std::move(connection));
            continue;
        }
        // Out of descriptors, the waiting client stays queued: not asked again for a while,
        // so the loop does not spin on it.
        if (errno == EMFILE || errno == ENFILE) {
            accept_pause_until_ = Clock::now() + kAcceptPause;
        }
        return;  // EAGAIN, or a client that left before it was taken
    }
}

void ConnectionGate::take_returned() {
    char drain[64];
    while (::read(wake_read_, drain, sizeof drain) > 0) {
    }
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
    connection.bytes.resize(had + kReadPiece);
    ssize_t n = -1;
    do {
        n = ::recv(connection.fd, connection.bytes.data() + had, kReadPiece, 0);
    } while (n < 0 && errno == EINTR);
    connection.bytes.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        close_connection(connection);
        return false;
    }
    if (had == 0 && n > 0) {
        waiting.since = Clock::now();  // the request has begun: it has kRequestWait to end
        waiting.deadline = waiting.since + kRequestWait;
    }
    return true;
}

bool ConnectionGate::send_rest(Waiting& waiting) {
    Connection& connection = waiting.connection;
    ssize_t n = -1;
    do {
        n = ::send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        close_connection(connection);
        return false;
    }
    connection.out.erase(0, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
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
    waiting.unsettled = !connection.bytes.empty();
    return true;
}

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
    const HeadScan scan = scan_head(connection.bytes, kMaxHead, max_body_);
    if (scan.outcome == HeadScan::Outcome::Ready) {
        connection.request_bytes = scan.request_bytes;
        if (!ready_(connection, scan.lane)) {
            send_refusal(connection.fd, 503, "the console is busy, try again");
            close_connection(connection);
        }
        return false;
    }
    if (scan.outcome == HeadScan::Outcome::Refused) {
        send_refusal(connection.fd, scan.status, scan.message);
        close_connection(connection);
        return false;
    }
    if (now >= waiting.deadline) {
        send_refusal(connection.fd, 408,
                     "the request did not arrive whole within " +
                         std::to_string(kRequestWait.count() / 1000) + " s");
        close_connection(connection);
        return false;
    }
    return true;
}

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
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60000));
}

void ConnectionGate::run() {
    std::vector<pollfd> fds;
    for (;;) {
        const bool accepting = Clock::now() >= accept_pause_until_;
        fds.assign({{wake_read_, POLLIN, 0}, {accepting ? listen_fd_ : -1, POLLIN, 0}});
        for (const Waiting& waiting : waiting_) {
            const short events = waiting.connection.out.empty() ? POLLIN : POLLOUT;
            fds.push_back({waiting.connection.fd, events, 0});
        }
        const int ready =
            ::poll(fds.data(), static_cast<nfds_t>(fds.size()), poll_timeout(Clock::now()));
        if (ready < 0 && errno != EINTR) {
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
            const short revents = fds[i + 2].revents;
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
        waiting_.swap(kept);
        if ((fds[0].revents & POLLIN) != 0) {
            take_returned();
        }
        if ((fds[1].revents & POLLIN) != 0) {
            accept_all();
        }
    }
}

}  // namespace fee_bench::console
