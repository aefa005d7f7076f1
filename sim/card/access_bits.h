// The access bytes of a sector trailer (bytes 6-8) and the access conditions they encode. Only
// the simulated card reads them: the card reader library writes the delivery bytes as they are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace simreader {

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

}  // namespace simreader
