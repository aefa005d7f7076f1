#include "controller/telnet_server_side.h"

#include <cstring>

namespace ventrix::telnet {

std::size_t ServerSide::take(std::uint8_t byte, std::uint8_t* answer) {
    const Decoder::Got got = decoder_.feed(byte);
    has_data_ = got == Decoder::Got::Data;
    if (got != Decoder::Got::Command) {
        return 0;
    }
    const Command& c = decoder_.command();
    if (c.verb == kSb) {
        return answer_com_port(c, answer);
    }
    return options_.answer(c.verb, c.option, answer);
}

// Every client command of the COM-PORT-OPTION is acknowledged with the server's code and the
// value asked for; the signature gets the simulator's name.
std::size_t ServerSide::answer_com_port(const Command& command, std::uint8_t* out) const {
    if (command.option != kComPort || command.sub_length < 2 || command.sub[1] >= kServerOffset) {
        return 0;
    }
    const std::uint8_t code = command.sub[1] + kServerOffset;
    const std::uint8_t* value = command.sub + 2;
    std::size_t count = command.sub_length - 2;
    constexpr char kSignature[] = "ventrix-sim";
    if (command.sub[1] == static_cast<std::uint8_t>(ComCommand::Signature)) {
        value = reinterpret_cast<const std::uint8_t*>(kSignature);
        count = std::strlen(kSignature);
    }
    return com_port_sub(code, value, count, out);
}

}  // namespace ventrix::telnet
