#include "sim/controller/tcp_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "sim/controller/path_refused.h"

namespace sim {
namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::string numeric(const sockaddr_storage& a, bool& loopback) {
    char host[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    const bool v6 = a.ss_family == AF_INET6;
    if (v6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        port = ntohs(in6.sin6_port);
        loopback = IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr);
    } else {
        const auto& in4 = reinterpret_cast<const sockaddr_in&>(a);
        inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
        port = ntohs(in4.sin_port);
        loopback = (ntohl(in4.sin_addr.s_addr) >> 24) == 127;
    }
    char text[INET6_ADDRSTRLEN + 16];
    std::snprintf(text, sizeof text, v6 ? "[%s]:%u" : "%s:%u", host, port);
    return text;
}

}  // namespace

TcpLine::TcpLine(const ventrix::Endpoint& endpoint) : scheme_(endpoint.scheme) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(endpoint.port);
    if (const int rc = getaddrinfo(endpoint.host, service.c_str(), &hints, &found); rc != 0) {
        throw std::invalid_argument(std::string(endpoint.host) + ": " + gai_strerror(rc));
    }
    listener_ = UniqueFd(socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int one = 1;
    const bool ok = listener_ &&
                    setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                    bind(listener_.get(), found->ai_addr, found->ai_addrlen) == 0 &&
                    listen(listener_.get(), 16) == 0;
    freeaddrinfo(found);
    if (!ok) {
        fail("listen");
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    path_ = std::string(telnet_in_use() ? "rfc2217://" : "tcp://") + numeric(bound, loopback_);
}

LineRead TcpLine::read(std::span<std::uint8_t> buffer) {
    if (!connection_) {
        connection_ =
            UniqueFd(accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (connection_) {
            const int one = 1;
            setsockopt(connection_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            telnet_.reset();
            if (telnet_in_use()) {
                telnet_.emplace();
            }
        }
        return {};
    }
    const ssize_t n = recv(connection_.get(), buffer.data(), buffer.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return {};
    }
    if (n <= 0) {
        return {0, true, n == 0 ? "end of input" : std::strerror(errno)};
    }
    if (!telnet_) {
        return {static_cast<std::size_t>(n), false, {}};
    }
    const TelnetServer::Taken taken = telnet_->take(buffer.first(static_cast<std::size_t>(n)));
    if (!taken.answer.empty()) {
        // Answers are a few bytes on an idle connection: they fit at once.
        [[maybe_unused]] const ssize_t sent =
            send(connection_.get(), taken.answer.data(), taken.answer.size(), MSG_NOSIGNAL);
    }
    if (!taken.data.empty()) {  // a read of Telnet commands alone leaves no data to copy
        std::memcpy(buffer.data(), taken.data.data(), taken.data.size());
    }
    return {taken.data.size(), false, {}};
}

void TcpLine::recover(const std::string& why, LineHost& host) {
    connection_.reset();
    telnet_.reset();
    host.flush_input();
    if (why != "end of input") {
        host.note("connection failed (" + why + "); listening again");
    }
}

void TcpLine::hang_up(LineHost& host) {
    if (connection_) {
        const linger hard{1, 0};
        setsockopt(connection_.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        connection_.reset();
        telnet_.reset();
    }
    host.flush_input();
    host.note("connection reset; listening again");
}

void TcpLine::link(const std::string& /*path*/) {
    throw PathRefused("a TCP line has no device to link to");
}

Bytes TcpLine::on_wire(const Bytes& bytes) const {
    return telnet_in_use() ? TelnetServer::escape(bytes) : bytes;
}

ssize_t TcpLine::write_some(const std::uint8_t* data, std::size_t count) {
    return send(fd(), data, count, MSG_NOSIGNAL);
}

}  // namespace sim
