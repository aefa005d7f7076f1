// Simulator faults whose timing must fit the read budget of the library under test: a reply in
// pieces, kChunkPause apart, that must still arrive whole. With the static core's short budget
// the pieces grow so that the reply takes at most half the budget; with the shipped 2000 ms
// they stay one byte each.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "sim/controller/faults.h"

namespace test_support {

// The piece size that sends a frame of `frame_bytes` within half of `budget`, 1 at the least.
inline std::uint32_t piece_bytes_within(std::chrono::milliseconds budget,
                                        std::uint32_t frame_bytes) {
    const auto pauses_allowed = static_cast<std::uint32_t>(budget / 2 / sim::kChunkPause);
    const std::uint32_t pieces = std::max<std::uint32_t>(1, pauses_allowed);
    return std::max<std::uint32_t>(1, (frame_bytes + pieces - 1) / pieces);
}

}  // namespace test_support
