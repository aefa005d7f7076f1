// The simulator's Telnet server: the protocol's server half over whole reads, for the TCP line.
#pragma once

#include <span>

#include "controller/telnet_server_side.h"
#include "sim/controller/bytes.h"

namespace sim {

class TelnetServer {
  public:
    struct Taken {
        Bytes data;    // the client's data bytes, IAC pairs undone
        Bytes answer;  // what goes back to the client at once
    };

    Taken take(std::span<const std::uint8_t> received);
    static Bytes escape(const Bytes& data);

  private:
    ventrix::telnet::ServerSide side_;
};

}  // namespace sim
