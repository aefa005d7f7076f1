// The simulator's state kept in a file between runs: a small versioned binary format (see
// sim/controller/README.md), read whole and checked before anything of it is used, written
// whole to a temporary file beside it and renamed over it, so a reader never finds half.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/controller/controller_model.h"

namespace sim {

// Thrown for a state file that exists but is not a whole, valid state.
struct StateRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint16_t kStateVersion = 1;

// CRC-32 (IEEE 802.3, as zlib computes it): the last four bytes of a state, big-endian.
std::uint32_t state_checksum(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encode_state(const ModelState& state);
// The state, or nullopt with the reason in error.
std::optional<ModelState> decode_state(std::span<const std::uint8_t> bytes, std::string& error);

// The state kept in path; nullopt when there is no file yet. Throws StateRefused for anything
// else that is not a valid state (unreadable, a directory, wrong magic, version, size or
// checksum, a count or value out of range).
std::optional<ModelState> load_state(const std::string& path);
// Writes the state atomically (temporary file in the same directory, fsync, rename, fsync of
// the directory); the reason when it could not.
std::optional<std::string> save_state(const std::string& path, const ModelState& state);

}  // namespace sim
