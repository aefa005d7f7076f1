// The card serial number as the reader delivers it (one 32-bit value) and as the library hands
// it to the caller (four bytes, least significant first).
#pragma once

#include <array>
#include <cstdint>

#include "reader/tagwell.h"

namespace tagwell {

constexpr std::array<std::uint8_t, TAGWELL_SERIAL_SIZE> serial_bytes(std::uint32_t serial) {
    return {static_cast<std::uint8_t>(serial), static_cast<std::uint8_t>(serial >> 8U),
            static_cast<std::uint8_t>(serial >> 16U), static_cast<std::uint8_t>(serial >> 24U)};
}

}  // namespace tagwell
