/*
 * Runs received bytes one by one through protocol state kept between calls, so a command may be
 * split across two reads.
 */
#include "sim/controller/telnet_server.h"

namespace sim {

namespace telnet = ventrix::telnet;

Bytes TelnetServer::escape(const Bytes& data) {
    // Room for the worst case, every byte doubled: three 0xFF bytes become six.
    Bytes out(data.size() * 2);
    out.resize(telnet::escape(data.data(), data.size(), out.data()));
    return out;
}

TelnetServer::Taken TelnetServer::take(std::span<const std::uint8_t> received) {
    Taken taken;
    std::uint8_t answer[telnet::ServerSide::kAnswerSize];
    for (const std::uint8_t byte : received) {
        const std::size_t n = side_.take(byte, answer);
        if (side_.has_data()) {
            taken.data.push_back(side_.data());
        }
        taken.answer.insert(taken.answer.end(), answer, answer + n);
    }
    return taken;
}

}  // namespace sim
