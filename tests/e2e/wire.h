// What the simulated controller saw on the line, for byte-for-byte checks.
#pragma once

#include <vector>

#include "controller/frame.h"
#include "sim/controller/pty_controller.h"

namespace e2e {

using Bytes = std::vector<std::uint8_t>;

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

// The request frame a host sends: to address, from the host, command, payload.
inline Bytes request_frame(std::uint8_t address, std::uint8_t command, const Bytes& payload) {
    Bytes out(payload.size() + ventrix::kFrameOverhead);
    ventrix::build_frame(address, ventrix::kHostAddress, command, payload.data(),
                         static_cast<std::uint8_t>(payload.size()), out.data());
    return out;
}

}  // namespace e2e
