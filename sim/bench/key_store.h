// The reader's key store (a key per sector for key A and for key B) and its text form in the
// bench directory: one stored key a line, "A 1 FFFFFFFFFFFF" (key set, sector, the six bytes in
// hex). Pure.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "reader/trailer.h"

namespace simbench {

inline constexpr std::size_t kKeySectors = 256;
// Index 0 holds the keys stored for key A, index 1 those for key B.
using KeyStore = std::array<std::array<std::optional<tagwell::Key>, kKeySectors>, 2>;

std::string keys_to_text(const KeyStore& keys);

// Lines that are not a stored key in that form are skipped; a later line for the same key
// set and sector wins.
KeyStore keys_from_text(std::string_view text);

}  // namespace simbench
