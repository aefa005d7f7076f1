// The sector trailer of a MIFARE Classic card: key A (bytes 0-5), the access bytes (6-8), the
// general-purpose byte (9) and key B (10-15). Pure functions, shared by the card operations and
// the simulated card.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "reader/tagwell.h"

namespace tagwell {

inline constexpr std::size_t kKeySize = TAGWELL_KEY_SIZE;
inline constexpr std::size_t kBlockSize = TAGWELL_BLOCK_SIZE;
using Key = std::array<std::uint8_t, kKeySize>;
using Block = std::array<std::uint8_t, kBlockSize>;

inline constexpr std::size_t kKeyAOffset = 0;
inline constexpr std::size_t kAccessOffset = 6;
inline constexpr std::size_t kKeyBOffset = 10;

// Key A and key B of a card as it is delivered.
inline constexpr Key kTransportKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Bytes 6-9 of a trailer as delivered: access bytes FF 07 80 and general-purpose byte 69.
inline constexpr std::array<std::uint8_t, 4> kTransportAccess{0xFF, 0x07, 0x80, 0x69};

// The trailer that replaces a sector's key A: the new key A, the delivery access bytes and
// the transport key as key B.
constexpr Block make_trailer(const std::uint8_t* key_a) {
    Block trailer{};
    for (std::size_t i = 0; i < kKeySize; ++i) {
        trailer[kKeyAOffset + i] = key_a[i];
        trailer[kKeyBOffset + i] = kTransportKey[i];
    }
    for (std::size_t i = 0; i < kTransportAccess.size(); ++i) {
        trailer[kAccessOffset + i] = kTransportAccess[i];
    }
    return trailer;
}

}  // namespace tagwell
