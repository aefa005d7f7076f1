// The simulator's byte strings: frames, payloads, records.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

}  // namespace sim
