// Telnet as a serial device server speaks it (the COM-PORT-OPTION of RFC 2217): data bytes
// with IAC (0xFF) doubled, commands between them, option negotiation and the serial line's
// settings as subnegotiations. Pure: bytes in, bytes out; the same pieces serve the library
// (a client) and the simulator (a server).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/trace_text.h"

namespace ventrix::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kNop = 241;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPort = 44;

// COM-PORT-OPTION commands as a client sends them; a server answers with the code + 100.
enum class ComCommand : std::uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;
// PURGE-DATA's value for the server's buffer of what its serial line received.
inline constexpr std::uint8_t kPurgeReceived = 1;

// Writes data with every 0xFF doubled; out holds at least 2 * count bytes. Returns its length.
std::size_t escape(const std::uint8_t* data, std::size_t count, std::uint8_t* out);

// One command read from the stream: a negotiation (verb kWill..kDont and its option), a
// subnegotiation (verb kSb, option and its bytes, unescaped), or a two-byte command (verb NOP,
// GA, ..., no option).
struct Command {
    static constexpr std::size_t kSubSize = 32;

    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    std::uint8_t sub[kSubSize] = {};
    std::size_t sub_length = 0;  // what was kept; longer subnegotiations are cut
};

// Splits the received stream into data bytes and commands, a byte at a time, so an IAC
// pair or a command may be split across any number of reads.
class Decoder {
  public:
    enum class Got : std::uint8_t { Nothing, Data, Command };

    Got feed(std::uint8_t byte);
    std::uint8_t data() const { return data_; }          // after Got::Data
    const Command& command() const { return command_; }  // after Got::Command
    // A command has begun and not yet ended (an unfinished subnegotiation, say).
    bool mid_command() const { return state_ != State::Data; }

  private:
    enum class State : std::uint8_t { Data, Iac, Option, Sub, SubIac };

    State state_ = State::Data;
    std::uint8_t data_ = 0;
    Command command_;
};

// Which options this side takes part in, and the negotiation state of each, for both
// directions: what we do (WILL/WONT) and what we let the peer do (DO/DONT). Answers follow
// the rules that keep two sides from looping: a side never acknowledges a state it is in.
class Options {
  public:
    // Appends our request to enable option on our side (WILL) or the peer's (DO).
    std::size_t request(std::uint8_t verb, std::uint8_t option, std::uint8_t* out);
    // The answer to a received negotiation: 0 or 3 bytes written to out.
    std::size_t answer(std::uint8_t verb, std::uint8_t option, std::uint8_t* out);

    bool ours_on(std::uint8_t option) const { return state(us_, option) == State::On; }
    bool peers_on(std::uint8_t option) const { return state(him_, option) == State::On; }
    // The peer refused a request of ours to enable option on our side.
    bool refused_ours(std::uint8_t option) const;

  private:
    enum class State : std::uint8_t { Off, Asked, On, Refused };
    static constexpr std::size_t kTracked = 3;  // binary, suppress-go-ahead, com-port

    static int slot(std::uint8_t option);
    static State state(const State (&side)[kTracked], std::uint8_t option);
    std::size_t react(State (&side)[kTracked], std::uint8_t option, bool enable, std::uint8_t yes,
                      std::uint8_t no, std::uint8_t* out);

    State us_[kTracked] = {};
    State him_[kTracked] = {};
};

// Appends IAC SB COM-PORT-OPTION code value... IAC SE, the value escaped. Returns its length.
std::size_t com_port_sub(std::uint8_t code, const std::uint8_t* value, std::size_t count,
                         std::uint8_t* out);

// Everything a client sends before its first data byte: the options it asks for, the
// serial line's settings (9600 baud, 8 data bits, no parity, 1 stop bit, no flow control) and
// a purge of what the server has received from the line and not yet passed on (PURGE-DATA 1).
// out holds at least kGreetingSize bytes. Returns its length.
inline constexpr std::size_t kGreetingSize = 64;
std::size_t client_greeting(Options& options, std::uint8_t* out);

// Which of the greeting's COM-PORT-OPTION commands (the five line settings and the purge) the
// server has answered. Once all are, the server has nothing more to say to the greeting: a
// request sent then acknowledges everything it sent, and its reply leaves at once instead of
// waiting behind an answer not yet acknowledged.
constexpr unsigned com_port_bit(ComCommand c) {
    return 1U << static_cast<unsigned>(c);
}

class GreetingAnswers {
  public:
    void take(const Command& command);
    bool all() const { return answered_ == kAll; }
    bool purged() const { return (answered_ & com_port_bit(ComCommand::PurgeData)) != 0; }

  private:
    static constexpr unsigned kAll =
        com_port_bit(ComCommand::SetBaudRate) | com_port_bit(ComCommand::SetDataSize) |
        com_port_bit(ComCommand::SetParity) | com_port_bit(ComCommand::SetStopSize) |
        com_port_bit(ComCommand::SetControl) | com_port_bit(ComCommand::PurgeData);
    unsigned answered_ = 0;
};

// "DO COM-PORT-OPTION", "WONT BINARY", "COM-PORT-OPTION baud rate 9600 (server)", "NOP".
void describe(const Command& command, platform::TraceText& out);

}  // namespace ventrix::telnet
