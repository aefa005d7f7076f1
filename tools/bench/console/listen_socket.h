// The console's listening socket, bound here rather than by the HTTP library so that no
// option lets a second console share the port: a port another process listens on is
// refused, and said so.
#pragma once

#include <stdexcept>
#include <string>

#include "netio/socket.h"

namespace fee_bench::console {

class PortInUse : public std::runtime_error {
  public:
    explicit PortInUse(int port)
        : std::runtime_error("port " + std::to_string(port) + " is in use") {}
};

struct ListenSocket {
    netio::Socket fd = netio::kNoSocket;
    int port = 0;  // the port bound, the one picked when 0 was asked for
};

// Throws PortInUse, or std::runtime_error for any other failure.
ListenSocket listen_on(const std::string& address, int port);

}  // namespace fee_bench::console
