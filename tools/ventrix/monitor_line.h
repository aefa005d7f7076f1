// One side of the line monitor: a serial device, or a TCP endpoint. On the host's side an
// endpoint is listened on (the host's port is mapped to it with VENTRIX_PORTS, and the monitor
// answers as a serial device server); on the controller's side it is connected to (a serial
// device server in front of the controller). rfc2217:// speaks Telnet with the COM-PORT-OPTION
// there; only the data bytes are passed on and decoded. The endpoints work on every system, a
// device where monitor_device.h serves one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "controller/port_map.h"
#include "controller/telnet_codec.h"
#include "controller/telnet_server_side.h"
#include "netio/socket.h"

namespace ventrix_cli {

struct LineRead {
    std::size_t size = 0;  // data bytes in the buffer
    bool ended = false;    // a connection ended; the side waits for (or makes) the next
    bool gone = false;     // the device or the listener failed: the monitor stops
    std::string why;
};

class MonitorLine {
  public:
    // Opens address (a device path, tcp://HOST:PORT or rfc2217://HOST:PORT); listen for the host's
    // side. Returns nullptr with the reason in error.
    static std::unique_ptr<MonitorLine> open(const std::string& address, bool listen,
                                             std::string& error);
    ~MonitorLine();
    MonitorLine(const MonitorLine&) = delete;
    MonitorLine& operator=(const MonitorLine&) = delete;

    // What to wait on: the device, the connection, or the listener; kNoSocket for nothing yet.
    netio::Socket fd() const;
    // Reads what arrived (a listener takes a waiting connection and reads nothing).
    LineRead read(std::uint8_t* data, std::size_t capacity);
    // Passes data bytes on; connects first when this side connects and has no connection.
    bool write(const std::uint8_t* data, std::size_t count);
    // Ends the current connection (its peer's ended); nothing for a device or a listener.
    void end_connection();
    bool network() const { return device_ == netio::kNoSocket; }

  private:
    MonitorLine() = default;
    bool connect_now();

    std::string address_;
    netio::Socket device_ = netio::kNoSocket;
    netio::UniqueSocket listener_;
    netio::UniqueSocket connection_;
    std::optional<ventrix::Endpoint> endpoint_;
    // The current connection's Telnet, for rfc2217://: server on the host's side, client on
    // the controller's.
    std::optional<ventrix::telnet::ServerSide> server_;
    ventrix::telnet::Decoder client_decoder_;
    ventrix::telnet::Options client_options_;
};

}  // namespace ventrix_cli
