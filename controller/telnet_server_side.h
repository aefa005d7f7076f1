// The server's half of a Telnet line with the COM-PORT-OPTION, as a serial device server
// speaks it: the data bytes taken out of what a client sends, its option requests answered
// and its line settings acknowledged with the values it asked for (the simulated line is
// always 9600 8N1, whatever it is told). A byte at a time, into the caller's buffers. Pure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controller/telnet_codec.h"

namespace ventrix::telnet {

class ServerSide {
  public:
    // The most one received byte can make the server send back.
    static constexpr std::size_t kAnswerSize = 8 + 2 * Command::kSubSize;

    // Takes one byte from the client. Writes what goes back to it at once to answer
    // (kAnswerSize bytes) and returns its length; data() then holds the byte when it was data.
    std::size_t take(std::uint8_t byte, std::uint8_t* answer);
    bool has_data() const { return has_data_; }
    std::uint8_t data() const { return decoder_.data(); }

  private:
    std::size_t answer_com_port(const Command& command, std::uint8_t* out) const;

    Decoder decoder_;
    Options options_;
    bool has_data_ = false;
};

}  // namespace ventrix::telnet
