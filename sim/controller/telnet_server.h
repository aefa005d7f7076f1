// The server's half of a Telnet line with the COM-PORT-OPTION, as a serial device server
// speaks it: the data bytes taken out of what a client sends, its option requests answered
// and its line settings acknowledged with the values it asked for (the simulated line is
// always 9600 8N1, whatever it is told).
#pragma once

#include <span>

#include "controller/telnet_codec.h"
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
    void answer_com_port(const ventrix::telnet::Command& command, Bytes& out) const;

    ventrix::telnet::Decoder decoder_;
    ventrix::telnet::Options options_;
};

}  // namespace sim
