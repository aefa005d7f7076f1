/*
 * Separates a client's Telnet stream into line data and commands, and builds the replies to those
 * commands. It sends nothing itself: take returns both parts, and the caller writes the answer.
 * Decoder and option state live as long as the object, so each connection needs its own.
 */
#include "sim/controller/telnet_server.h"

#include <cstring>

namespace sim {

namespace telnet = ventrix::telnet;

Bytes TelnetServer::escape(const Bytes& data) {
    // Room for the worst case, where each byte is an IAC and is doubled: 3 bytes can become 6. The
    // resize then trims to the length really written.
    Bytes out(data.size() * 2);
    out.resize(telnet::escape(data.data(), data.size(), out.data()));
    return out;
}

TelnetServer::Taken TelnetServer::take(std::span<const std::uint8_t> received) {
    Taken taken;
    for (const std::uint8_t byte : received) {
        // The decoder keeps its place between calls, so a command split over two reads is still
        // recognised.
        switch (decoder_.feed(byte)) {
            case telnet::Decoder::Got::Data:
                taken.data.push_back(decoder_.data());
                break;
            case telnet::Decoder::Got::Command: {
                const telnet::Command& c = decoder_.command();
                if (c.verb == telnet::kSb) {
                    answer_com_port(c, taken.answer);
                    break;
                }
                std::uint8_t answer[3];
                const std::size_t n = options_.answer(c.verb, c.option, answer);
                taken.answer.insert(taken.answer.end(), answer, answer + n);
                break;
            }
            case telnet::Decoder::Got::Nothing:
                break;
        }
    }
    return taken;
}

// Every client command of the COM-PORT-OPTION is acknowledged with the server's code and the
// value asked for; the signature gets the simulator's name.
void TelnetServer::answer_com_port(const telnet::Command& command, Bytes& out) const {
    // sub[1] is the command code and the value starts at sub[2], so two bytes are the least that
    // can be answered. Codes from kServerOffset up are server replies and get no answer.
    if (command.option != telnet::kComPort || command.sub_length < 2 ||
        command.sub[1] >= telnet::kServerOffset) {
        return;
    }
    const std::uint8_t code = command.sub[1] + telnet::kServerOffset;
    const std::uint8_t* value = command.sub + 2;
    std::size_t count = command.sub_length - 2;
    constexpr char kSignature[] = "ventrix-sim";
    if (command.sub[1] == static_cast<std::uint8_t>(telnet::ComCommand::Signature)) {
        value = reinterpret_cast<const std::uint8_t*>(kSignature);
        count = std::strlen(kSignature);
    }
    // Sized for a value in which each byte is doubled, plus the framing.
    std::uint8_t sub[8 + 2 * telnet::Command::kSubSize];
    const std::size_t n = telnet::com_port_sub(code, value, count, sub);
    out.insert(out.end(), sub, sub + n);
}

}  // namespace sim
