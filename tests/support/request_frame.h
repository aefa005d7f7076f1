// The request frame a host sends, worked out apart from the library's own frame code (by the
// reference frame): to address, from the host FF, command, payload length, payload, X, S and
// the end marker.
#pragma once

#include <cstdint>

#include "tests/support/bytes.h"
#include "tests/support/reference_frame.h"

namespace test_support {

inline Bytes request_frame(std::uint8_t address, std::uint8_t command, const Bytes& payload) {
    return reference::encode(address, 0xFF, command, static_cast<std::uint8_t>(payload.size()),
                             payload);
}

}  // namespace test_support
