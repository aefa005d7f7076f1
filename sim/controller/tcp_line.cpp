/*
 * Serves one TCP connection at a time in place of a serial device. read() accepts when no
 * connection is held and otherwise receives, undoing Telnet for rfc2217 addresses. It reports an
 * ended connection but leaves it in place; recover(), hang_up() and expire() drop it together with
 * its Telnet state, while the listener stays open for the next host. idle_since_, set on accept
 * and by served(), drives both idle_wait_ms() and expire().
 */
#include "sim/controller/tcp_line.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "netio/listen_stream.h"
#include "netio/stream_socket.h"
#include "sim/controller/path_refused.h"

namespace sim {

ventrix::Endpoint listen_endpoint(const std::string& url) {
    ventrix::Endpoint endpoint;
    if (ventrix::parse_url(url.c_str(), endpoint, true) != ventrix::MapRefusal::None) {
        throw std::invalid_argument("not a TCP address: " + url);
    }
    return endpoint;
}

TcpLine::TcpLine(const ventrix::Endpoint& endpoint, std::chrono::milliseconds idle_limit)
    : scheme_(endpoint.scheme), idle_limit_(idle_limit) {
    netio::StreamListener listener = netio::listen_stream(endpoint.host, endpoint.port, 16);
    // Checked before the socket, so a host with no address is reported as a bad argument and not
    // as a system error.
    if (!listener.unresolved.empty()) {
        throw std::invalid_argument(std::string(endpoint.host) + ": " + listener.unresolved);
    }
    if (!listener.socket) {
        throw std::system_error(listener.error, netio::socket_category(), "listen");
    }
    listener_ = std::move(listener.socket);
    const netio::LocalAddress bound = netio::local_address(listener_.get());
    const std::string host = bound.v6 ? "[" + bound.host + "]" : bound.host;
    path_ = std::string(telnet_in_use() ? "rfc2217://" : "tcp://") + host + ":" +
            std::to_string(bound.port);
    loopback_ = bound.loopback;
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
        // Empty whether or not a connection was taken: its first bytes are left to the next call.
        return {};
    }
    const std::ptrdiff_t n = netio::receive_some(connection_.get(), buffer.data(), buffer.size());
    // Fetched at once, before another socket call can replace it.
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
        // take() yields at most one data byte per byte received, so the result fits the buffer it
        // came from.
        std::memcpy(buffer.data(), taken.data.data(), taken.data.size());
    }
    return {taken.data.size(), false, {}};
}

void TcpLine::recover(const std::string& why, LineHost& host) {
    connection_.reset();
    telnet_.reset();
    host.flush_input();
    // Must match the text read() gives for n == 0, so that an ordinary close goes unnoted.
    if (why != "end of input") {
        host.note("connection failed (" + why + "); listening again");
    }
}

void TcpLine::hang_up(LineHost& host) {
    if (connection_) {
        // Has to be set while the socket is still open, as it decides how the close below ends the
        // connection.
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
    // Rounded up, so 0.4 ms left gives 1 and the wait does not end before expire() would act; a
    // deadline already past gives 0.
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

// write_some() sends bytes as they are, so Telnet escaping has to happen here first.
Bytes TcpLine::on_wire(const Bytes& bytes) const {
    return telnet_in_use() ? TelnetServer::escape(bytes) : bytes;
}

std::ptrdiff_t TcpLine::write_some(const std::uint8_t* data, std::size_t count) {
    return netio::send_some(fd(), data, count);
}

}  // namespace sim
