// What each access condition permits, as the MIFARE Classic datasheet tables define them. A
// condition is C1C2C3 read as a binary number; a permission is the set of keys that may do it.
#pragma once

#include <array>
#include <cstdint>

namespace simreader {

enum class KeyType : std::uint8_t { A, B };

using KeySet = std::uint8_t;
inline constexpr KeySet kNever = 0;
inline constexpr KeySet kKeyA = 1;
inline constexpr KeySet kKeyB = 2;
inline constexpr KeySet kKeyAB = kKeyA | kKeyB;

constexpr bool permits(KeySet keys, KeyType key) {
    return (keys & (key == KeyType::A ? kKeyA : kKeyB)) != 0;
}

struct DataRule {
    KeySet read;
    KeySet write;
};

// Data blocks (increment and decrement are not modelled: the reader calls used have none).
inline constexpr std::array<DataRule, 8> kDataRules{{
    {kKeyAB, kKeyAB},  // 000: delivery state
    {kKeyAB, kNever},  // 001: value block, decrement only
    {kKeyAB, kNever},  // 010: read only
    {kKeyB, kKeyB},    // 011
    {kKeyAB, kKeyB},   // 100
    {kKeyB, kNever},   // 101
    {kKeyAB, kKeyB},   // 110: value block
    {kNever, kNever},  // 111: blocked
}};

struct TrailerRule {
    KeySet write_key_a;  // key A itself is never readable
    KeySet read_access;
    KeySet write_access;
    KeySet read_key_b;
    KeySet write_key_b;
};

// Sector trailers. Where key A may read key B (000, 010, 001), key B cannot authenticate.
inline constexpr std::array<TrailerRule, 8> kTrailerRules{{
    {kKeyA, kKeyA, kNever, kKeyA, kKeyA},      // 000
    {kKeyA, kKeyA, kKeyA, kKeyA, kKeyA},       // 001: delivery state
    {kNever, kKeyA, kNever, kKeyA, kNever},    // 010
    {kKeyB, kKeyAB, kKeyB, kNever, kKeyB},     // 011
    {kKeyB, kKeyAB, kNever, kNever, kKeyB},    // 100
    {kNever, kKeyAB, kKeyB, kNever, kNever},   // 101
    {kNever, kKeyAB, kNever, kNever, kNever},  // 110
    {kNever, kKeyAB, kNever, kNever, kNever},  // 111
}};

constexpr bool key_b_readable(std::uint8_t trailer_condition) {
    return kTrailerRules.at(trailer_condition).read_key_b != kNever;
}

}  // namespace simreader
