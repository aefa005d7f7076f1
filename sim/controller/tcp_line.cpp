#include "sim/controller/tcp_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "netio/socket_api.h"
#include "netio/stream_socket.h"
#include "sim/controller/path_refused.h"

namespace sim {
namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(netio::last_error(), netio::socket_category(), what);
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

ventrix::Endpoint listen_endpoint(const std::string& url) {
    ventrix::Endpoint endpoint;
    if (ventrix::parse_url(url.c_str(), endpoint, true) != ventrix::MapRefusal::None) {
        throw std::invalid_argument("not a TCP address: " + url);
    }
    return endpoint;
}

TcpLine::TcpLine(const ventrix::Endpoint& endpoint, std::chrono::milliseconds idle_limit)
    : scheme_(endpoint.scheme), idle_limit_(idle_limit) {
    netio::start();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(endpoint.port);
    if (const int rc = getaddrinfo(endpoint.host, service.c_str(), &hints, &found); rc != 0) {
        throw std::invalid_argument(std::string(endpoint.host) + ": " + gai_strerror(rc));
    }
    listener_ = netio::open_stream(found->ai_family);
    const bool ok = listener_ && netio::prepare_listener(listener_.get()) &&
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
        connection_ = netio::accept_stream(listener_.get());
        if (connection_) {
            idle_since_ = std::chrono::steady_clock::now();
            netio::set_no_delay(connection_.get());
            telnet_.reset();
            if (telnet_in_use()) {
                telnet_.emplace();
            }
        }
        return {};
    }
    const std::ptrdiff_t n = netio::receive_some(connection_.get(), buffer.data(), buffer.size());
    const int error = n < 0 ? netio::last_error() : 0;
    if (n < 0 && (netio::would_block(error) || netio::interrupted(error))) {
        return {};
    }
    if (n <= 0) {
        return {0, true, n == 0 ? "end of input" : netio::error_text(error)};
    }
    if (!telnet_) {
        return {static_cast<std::size_t>(n), false, {}};
    }
    const TelnetServer::Taken taken = telnet_->take(buffer.first(static_cast<std::size_t>(n)));
    if (!taken.answer.empty()) {
        // Answers are a few bytes on an idle connection: they fit at once.
        [[maybe_unused]] const std::ptrdiff_t sent =
            netio::send_some(connection_.get(), taken.answer.data(), taken.answer.size());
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
        netio::reset_on_close(connection_.get());
        connection_.reset();
        telnet_.reset();
    }
    host.flush_input();
    host.note("connection reset; listening again");
}

int TcpLine::idle_wait_ms() const {
    if (!connection_) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        idle_since_ + idle_limit_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void TcpLine::served() {
    idle_since_ = std::chrono::steady_clock::now();
}

void TcpLine::expire(LineHost& host) {
    if (!connection_ || std::chrono::steady_clock::now() < idle_since_ + idle_limit_) {
        return;
    }
    connection_.reset();
    telnet_.reset();
    host.flush_input();
    host.note("no request for " + std::to_string(idle_limit_.count()) +
              " ms; connection closed, listening again");
}

void TcpLine::link(const std::string& /*path*/) {
    throw PathRefused("a TCP line has no device to link to");
}

Bytes TcpLine::on_wire(const Bytes& bytes) const {
    return telnet_in_use() ? TelnetServer::escape(bytes) : bytes;
}

std::ptrdiff_t TcpLine::write_some(const std::uint8_t* data, std::size_t count) {
    return netio::send_some(fd(), data, count);
}

}  // namespace sim
