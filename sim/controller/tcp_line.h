// The controller on TCP, as a serial device server puts a serial line on the network: raw
// bytes (tcp://) or Telnet with the COM-PORT-OPTION (rfc2217://). Connections are taken one at a
// time, each a fresh line; the next waits in the listen queue until the current one ends. A
// host makes one connection per call, and sends its request at once: a connection that sends
// no request for the idle limit is closed, so a client that connects and stays silent cannot
// hold the line from the hosts waiting behind it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "controller/port_map.h"
#include "netio/socket.h"
#include "sim/controller/line.h"
#include "sim/controller/telnet_server.h"

namespace sim {

// The endpoint of a listen URL (tcp:// or rfc2217://). Throws std::invalid_argument for
// anything else.
ventrix::Endpoint listen_endpoint(const std::string& url);

class TcpLine final : public Line {
  public:
    // Listens on endpoint's host and port (0: a free port). Throws std::system_error, or
    // std::invalid_argument for a host with no address.
    TcpLine(const ventrix::Endpoint& endpoint, std::chrono::milliseconds idle_limit);

    // The connection while there is one, else the listener (readable when a host connects).
    netio::Socket fd() const override { return connection_ ? connection_.get() : listener_.get(); }
    // "tcp://127.0.0.1:40123": the port actually listened on.
    std::string path() const override { return path_; }
    // Takes a waiting connection (size 0), or reads what the current one sent.
    LineRead read(std::span<std::uint8_t> buffer) override;
    // The host closed its connection (as it does after every call): back to listening.
    void recover(const std::string& why, LineHost& host) override;
    // The connection is reset under the host, mid-reply.
    void hang_up(LineHost& host) override;
    void link(const std::string& path) override;  // refused: there is no device to link to
    Bytes on_wire(const Bytes& bytes) const override;
    std::ptrdiff_t write_some(const std::uint8_t* data, std::size_t count) override;

    int idle_wait_ms() const override;
    void served() override;
    // Closes a connection that has sent no request for the idle limit, since it was taken or
    // since its last request.
    void expire(LineHost& host) override;

    // Whether the address listened on is this machine's loopback.
    bool on_loopback() const override { return loopback_; }

  private:
    bool telnet_in_use() const { return scheme_ == ventrix::PortScheme::Rfc2217; }

    ventrix::PortScheme scheme_;
    netio::UniqueSocket listener_;
    netio::UniqueSocket connection_;
    std::optional<TelnetServer> telnet_;  // the current connection's
    std::string path_;
    bool loopback_ = false;
    std::chrono::milliseconds idle_limit_;
    std::chrono::steady_clock::time_point idle_since_{};
};

}  // namespace sim
