// Bytes as the tests hold them: frames, payloads, card blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

}  // namespace test_support
