// What the simulated controller saw on the line, for byte-for-byte checks.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/controller/controller_server.h"
#include "tests/support/bytes.h"

namespace e2e {

using test_support::Bytes;

inline std::vector<Bytes> frames(const sim::ControllerServer& sim, sim::Direction direction) {
    std::vector<Bytes> out;
    for (const auto& entry : sim.log()) {
        if (entry.direction == direction) {
            out.push_back(entry.bytes);
        }
    }
    return out;
}

inline std::vector<Bytes> requests(const sim::ControllerServer& sim) {
    return frames(sim, sim::Direction::Request);
}

}  // namespace e2e
