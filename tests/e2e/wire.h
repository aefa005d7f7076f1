// What the simulated controller saw on the line, for byte-for-byte checks.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/controller/pty_controller.h"
#include "tests/support/bytes.h"

namespace e2e {

using test_support::Bytes;

inline std::vector<Bytes> frames(const sim::PtyController& sim, sim::Direction direction) {
    std::vector<Bytes> out;
    for (const auto& entry : sim.log()) {
        if (entry.direction == direction) {
            out.push_back(entry.bytes);
        }
    }
    return out;
}

inline std::vector<Bytes> requests(const sim::PtyController& sim) {
    return frames(sim, sim::Direction::Request);
}

// The request frame a host sends: to address, from the host FF, command, payload, then the
// xor of the payload and the sum of the payload and that xor. Worked out here, apart from the
// library's own frame code.
inline Bytes request_frame(std::uint8_t address, std::uint8_t command, const Bytes& payload) {
    Bytes out{0x96,    0x34, 0x55,    0x22,
              address, 0xFF, command, static_cast<std::uint8_t>(payload.size())};
    std::uint8_t x = 0;
    std::uint8_t sum = 0;
    for (const std::uint8_t b : payload) {
        out.push_back(b);
        x = static_cast<std::uint8_t>(x ^ b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    out.insert(out.end(), {x, static_cast<std::uint8_t>(sum + x), 0x83});
    return out;
}

}  // namespace e2e
