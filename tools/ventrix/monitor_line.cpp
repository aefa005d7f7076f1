#include "tools/ventrix/monitor_line.h"

#include <cstring>
#include <vector>

#include "netio/connect_stream.h"
#include "netio/listen_stream.h"
#include "netio/poll.h"
#include "netio/stream_socket.h"
#include "tools/ventrix/monitor_device.h"

namespace ventrix_cli {
namespace {

namespace telnet = ventrix::telnet;

constexpr int kWriteWaitMs = 1000;
constexpr int kConnectWaitMs = 1000;

// Sends all of it, waiting a while for room each time; false when the peer takes no more.
bool send_all(netio::Socket socket, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const std::ptrdiff_t n = netio::send_some(socket, data, count);
        if (n > 0) {
            data += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        const int error = netio::last_error();
        if (n < 0 && !netio::would_block(error) && !netio::interrupted(error)) {
            return false;
        }
        if (!netio::wait_writable(socket, kWriteWaitMs)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<MonitorLine> MonitorLine::open(const std::string& address, bool listen,
                                               std::string& error) {
    std::unique_ptr<MonitorLine> line(new MonitorLine());
    line->address_ = address;
    if (address.find("://") == std::string::npos) {
        error = open_device(address, line->device_);
        return error.empty() ? std::move(line) : nullptr;
    }
    ventrix::Endpoint e;
    if (const ventrix::MapRefusal why = ventrix::parse_url(address.c_str(), e, listen);
        why != ventrix::MapRefusal::None) {
        error = address + ": " + ventrix::refusal_words(why);
        return nullptr;
    }
    line->endpoint_ = e;
    netio::start();
    if (!listen) {
        return line;  // connected to when the host first sends
    }
    netio::StreamListener listener = netio::listen_stream(e.host, e.port, 4);
    if (!listener.unresolved.empty()) {
        error = std::string(e.host) + ": " + listener.unresolved;
        return nullptr;
    }
    if (!listener.socket) {
        error = address + ": cannot listen: " + netio::error_text(listener.error);
        return nullptr;
    }
    line->listener_ = std::move(listener.socket);
    return line;
}

MonitorLine::~MonitorLine() {
    if (device_ != netio::kNoSocket) {
        close_device(device_);
    }
}

netio::Socket MonitorLine::fd() const {
    if (device_ != netio::kNoSocket) {
        return device_;
    }
    return connection_ ? connection_.get() : listener_.get();
}

bool MonitorLine::connect_now() {
    connection_ = netio::connect_stream(endpoint_->host, endpoint_->port, kConnectWaitMs).socket;
    if (!connection_) {
        return false;
    }
    if (endpoint_->scheme == ventrix::PortScheme::Rfc2217) {
        client_decoder_ = telnet::Decoder{};
        client_options_ = telnet::Options{};
        std::uint8_t greeting[telnet::kGreetingSize];
        const std::size_t n = telnet::client_greeting(client_options_, greeting);
        return send_all(connection_.get(), greeting, n);
    }
    return true;
}

LineRead MonitorLine::read(std::uint8_t* data, std::size_t capacity) {
    LineRead r;
    if (device_ == netio::kNoSocket && !connection_) {
        if (listener_) {
            connection_ = netio::accept_stream(listener_.get());
            if (connection_) {
                netio::set_no_delay(connection_.get());
            }
            server_.reset();
            if (connection_ && endpoint_->scheme == ventrix::PortScheme::Rfc2217) {
                server_.emplace();
            }
        }
        return r;
    }
    bool would_block = false;
    std::ptrdiff_t n = 0;
    if (device_ != netio::kNoSocket) {
        n = read_device(device_, data, capacity, would_block);
    } else {
        n = netio::receive_some(connection_.get(), data, capacity);
        const int error = netio::last_error();
        would_block = n < 0 && (netio::would_block(error) || netio::interrupted(error));
    }
    if (would_block) {
        return r;
    }
    if (n <= 0) {
        r.why = n == 0 ? "end of input" : "read failed";
        if (device_ != netio::kNoSocket) {
            r.gone = true;
        } else {
            r.ended = true;
            end_connection();
        }
        return r;
    }
    const auto count = static_cast<std::size_t>(n);
    if (!endpoint_ || endpoint_->scheme == ventrix::PortScheme::Tcp) {
        r.size = count;
        return r;
    }
    std::vector<std::uint8_t> answer;
    if (server_) {
        std::uint8_t reply[telnet::ServerSide::kAnswerSize];
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = server_->take(data[i], reply);
            if (server_->has_data()) {
                data[r.size++] = server_->data();
            }
            answer.insert(answer.end(), reply, reply + k);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const telnet::Decoder::Got got = client_decoder_.feed(data[i]);
            if (got == telnet::Decoder::Got::Data) {
                data[r.size++] = client_decoder_.data();
            } else if (got == telnet::Decoder::Got::Command) {
                std::uint8_t reply[3];
                const telnet::Command& c = client_decoder_.command();
                const std::size_t k = client_options_.answer(c.verb, c.option, reply);
                answer.insert(answer.end(), reply, reply + k);
            }
        }
    }
    if (!answer.empty()) {
        send_all(connection_.get(), answer.data(), answer.size());
    }
    return r;
}

bool MonitorLine::write(const std::uint8_t* data, std::size_t count) {
    if (device_ != netio::kNoSocket) {
        return write_device(device_, data, count);
    }
    if (!connection_ && (listener_ || !connect_now())) {
        return false;  // no host connected to take it, or the controller cannot be reached
    }
    if (endpoint_->scheme == ventrix::PortScheme::Tcp) {
        return send_all(connection_.get(), data, count);
    }
    std::vector<std::uint8_t> out(count * 2);
    out.resize(telnet::escape(data, count, out.data()));
    return send_all(connection_.get(), out.data(), out.size());
}

void MonitorLine::end_connection() {
    connection_.reset();
    server_.reset();
}

}  // namespace ventrix_cli
