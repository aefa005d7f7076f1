// The sector trailer of a MIFARE Classic card: key A (bytes 0-5), the access bytes (6-8), the
// general-purpose byte (9) and key B (10-15). Pure functions, shared by the card operations and
// the simulated card.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tagwell {

inline constexpr std::size_t kKeySize = 6;
inline constexpr std::size_t kBlockSize = 16;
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

// The access condition of each block group: groups 0-2 are the data blocks (one block each in
// a sector of 4, five in a sector of 16), group 3 the trailer. Each value is C1C2C3 read as a
// binary number (C1 the highest bit), the datasheet's order.
using AccessConditions = std::array<std::uint8_t, 4>;

// Decodes bytes 6-8: byte 6 holds ~C2 (high nibble) and ~C1, byte 7 C1 and ~C3, byte 8 C3 and
// C2, bit g of each nibble for group g. Nothing when an inverted copy disagrees, which the card
// treats as a blocked sector.
constexpr std::optional<AccessConditions> decode_access_bits(const std::uint8_t* bytes) {
    const unsigned c1 = bytes[1] >> 4U;
    const unsigned c2 = bytes[2] & 0x0FU;
    const unsigned c3 = bytes[2] >> 4U;
    const unsigned not_c1 = bytes[0] & 0x0FU;
    const unsigned not_c2 = bytes[0] >> 4U;
    const unsigned not_c3 = bytes[1] & 0x0FU;
    if ((c1 ^ not_c1) != 0x0FU || (c2 ^ not_c2) != 0x0FU || (c3 ^ not_c3) != 0x0FU) {
        return std::nullopt;
    }
    AccessConditions conditions{};
    for (unsigned g = 0; g < conditions.size(); ++g) {
        conditions[g] = static_cast<std::uint8_t>((((c1 >> g) & 1U) << 2U) |
                                                  (((c2 >> g) & 1U) << 1U) | ((c3 >> g) & 1U));
    }
    return conditions;
}

// The three access bytes for the given conditions (the inverse of decode_access_bits).
constexpr std::array<std::uint8_t, 3> encode_access_bits(const AccessConditions& conditions) {
    unsigned c1 = 0;
    unsigned c2 = 0;
    unsigned c3 = 0;
    for (unsigned g = 0; g < conditions.size(); ++g) {
        c1 |= ((conditions[g] >> 2U) & 1U) << g;
        c2 |= ((conditions[g] >> 1U) & 1U) << g;
        c3 |= (conditions[g] & 1U) << g;
    }
    return {static_cast<std::uint8_t>(((~c2 & 0x0FU) << 4U) | (~c1 & 0x0FU)),
            static_cast<std::uint8_t>((c1 << 4U) | (~c3 & 0x0FU)),
            static_cast<std::uint8_t>((c3 << 4U) | c2)};
}

}  // namespace tagwell
