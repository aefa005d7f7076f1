#include "tools/bench/console/http_sender.h"

#include <array>

#include "netio/poll.h"
#include "netio/socket_api.h"

namespace fee_bench::console {
namespace {

bool wait_writable(netio::Socket fd, std::chrono::milliseconds wait) {
    std::array<netio::PollEntry, 1> entry{};
    entry[0].fd = fd;
    entry[0].events = POLLOUT;
    int ready = 0;
    do {
        ready = netio::poll(entry, static_cast<int>(wait.count()));
    } while (ready < 0 && netio::interrupted(netio::last_error()));
    return ready > 0 && (entry[0].revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

// What the socket takes now: a count, 0 when it takes nothing yet, -1 when the client is gone.
std::ptrdiff_t send_now(netio::Socket fd, std::string_view bytes) {
    for (;;) {
        const std::ptrdiff_t n = netio::send_some(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            return n;
        }
        const int error = netio::last_error();
        if (!netio::interrupted(error)) {
            return netio::would_block(error) ? 0 : -1;
        }
    }
}

}  // namespace

bool HttpSender::send(std::string_view bytes) {
    if (kept_ == nullptr) {
        return send_waiting(bytes);
    }
    // Behind what is kept already, in order; kept only while there is room, else what is kept
    // goes first, waited for, and these bytes after it.
    if (!kept_->empty()) {
        if (kept_->size() + bytes.size() <= kMaxKept) {
            kept_->append(bytes);
            return true;
        }
        if (!send_waiting(*kept_)) {
            return false;
        }
        kept_->clear();
        return send_waiting(bytes);
    }
    const std::ptrdiff_t n = send_now(fd_, bytes);
    if (n < 0) {
        return false;
    }
    const std::string_view rest = bytes.substr(static_cast<std::size_t>(n));
    if (rest.size() > kMaxKept) {
        return send_waiting(rest);
    }
    kept_->append(rest);
    return true;
}

// A piece the client does not take within kWriteWait fails the answer, and the connection
// with it.
bool HttpSender::send_waiting(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::ptrdiff_t n = send_now(fd_, bytes);
        if (n < 0 || (n == 0 && !wait_writable(fd_, kWriteWait))) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string local_address(netio::Socket fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            ::inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        }
    } else {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    }
    return text;
}

}  // namespace fee_bench::console
