// A sector trailer's access conditions in words, for people: what each key may do to the data
// blocks and to the trailer's parts, read from the same tables the simulated card obeys. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "reader/trailer.h"
#include "sim/card/access_bits.h"

namespace simbench {

// "key A or B", "key A", "key B" or "never".
std::string keys_in_words(std::uint8_t keys);

// A data block group: "read key A or B, write key A or B".
std::string data_access_in_words(std::uint8_t condition);

// The trailer: "key A: write key A; access bits: read key A, write key A; key B: read key A,
// write key A (key B cannot authenticate)".
std::string trailer_access_in_words(std::uint8_t condition);

struct TrailerAccess {
    bool valid = false;  // false: the access bytes fail their check (sector blocked)
    simreader::AccessConditions conditions{};
    std::array<std::string, 4> words;  // groups 0-2 (data) and 3 (trailer)
};
TrailerAccess describe_trailer(const tagwell::Block& trailer);

}  // namespace simbench
