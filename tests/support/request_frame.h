// The request frame a host sends, worked out here apart from the library's own frame code: to
// address, from the host FF, command, payload length, payload, then X (the xor of the payload)
// and S (the sum of the payload and X), and the end marker.
#pragma once

#include <cstdint>

#include "tests/support/bytes.h"

namespace test_support {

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

}  // namespace test_support
