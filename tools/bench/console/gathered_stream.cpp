/*
 * Feeds the HTTP library a request from memory and carries its answer to a non-blocking socket.
 * read() copies from the gathered bytes; write() sends directly and, when given a string to keep
 * bytes in, stores there what the socket does not take, after which later pieces must queue behind
 * it. send_waiting() is the path that may block, through wait_writable(). The request's bytes and
 * the kept string belong to the caller and must outlive the stream.
 */
#include "tools/bench/console/gathered_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fee_bench::console {
namespace {

bool wait_writable(int fd, std::chrono::milliseconds wait) {
    pollfd entry{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    } while (ready < 0 && errno == EINTR);
    // poll also reports an error or a hang-up as a ready entry, which must not pass for room to
    // write. Zero means the wait ran out.
    return ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        port = ntohs(v6->sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {  // an IPv4 client of a dual-stack socket
            ::inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        }
    } else {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    }
    ip = text;
}

}  // namespace

bool GatheredStream::is_writable() const {
    // While bytes are kept, writable means room in the string and not in the socket, since the
    // next piece is appended there.
    if (kept_ != nullptr && !kept_->empty()) {
        return kept_->size() < kMaxKept;
    }
    return wait_writable(fd_, kWriteWait);
}

ssize_t GatheredStream::read(char* ptr, size_t size) {
    // At the end of the request this is zero, so the library sees the end of input instead of a
    // wait.
    const std::size_t n = std::min(size, request_.size() - read_);
    std::memcpy(ptr, request_.data() + read_, n);
    read_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t GatheredStream::write(const char* ptr, size_t size) {
    if (kept_ == nullptr) {
        return send_waiting(ptr, size);
    }
    // Behind what is kept already, in order; kept only while there is room, else what is kept
    // goes first, waited for, and this piece after it.
    if (!kept_->empty()) {
        if (kept_->size() + size <= kMaxKept) {
            kept_->append(ptr, size);
            return static_cast<ssize_t>(size);
        }
        // A send may take only part of the string, hence the offset. The new piece has to follow
        // the last kept byte, or the answer would arrive out of order.
        for (std::size_t at = 0; at < kept_->size();) {
            const ssize_t n = send_waiting(kept_->data() + at, kept_->size() - at);
            if (n <= 0) {
                return -1;
            }
            at += static_cast<std::size_t>(n);
        }
        kept_->clear();
        return send_waiting(ptr, size);
    }
    ssize_t n = -1;
    do {
        n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        return -1;
    }
    const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    // Too much is left to keep, so only what was sent is reported. If a 300 KiB piece has 20 KiB
    // taken, 280 KiB exceed the 256 KiB limit and 20 KiB is returned; with 100 KiB taken, the
    // other 200 KiB are kept and the whole size is returned.
    if (size - sent > kMaxKept) {
        return sent > 0 ? static_cast<ssize_t>(sent) : send_waiting(ptr, size);
    }
    kept_->append(ptr + sent, size - sent);
    return static_cast<ssize_t>(size);
}

// The socket does not block: a piece the client does not take within kWriteWait fails the
// write, and the connection with it.
ssize_t GatheredStream::send_waiting(const char* ptr, size_t size) {
    for (;;) {
        const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        // Returns after the first send that succeeds, so the count can be below size and the
        // caller goes on from there.
        if (n >= 0 || errno == EINTR) {
            if (n >= 0) {
                return n;
            }
            continue;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_writable(fd_, kWriteWait)) {
            return -1;
        }
    }
}

void GatheredStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // On failure ip and port keep the values the caller gave them.
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        address_of(address, ip, port);
    }
}

void GatheredStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        address_of(address, ip, port);
    }
}

}  // namespace fee_bench::console
