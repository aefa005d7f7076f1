// A card as a file: the raw dump layout, 16 bytes a block in block order (1024 bytes for a 1K
// card, 4096 for a 4K one), keys in the trailers. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/card/card_model.h"

namespace simbench {

using tagwell::Block;
using Blocks = std::vector<Block>;
using Bytes = std::vector<std::uint8_t>;
using simreader::Uid;

inline constexpr std::size_t kImageSize1k = 1024;
inline constexpr std::size_t kImageSize4k = 4096;

// The blocks of an image, or nothing when it has neither size.
std::optional<Blocks> blocks_from_image(std::span<const std::uint8_t> image);
Bytes image_from_blocks(const Blocks& blocks);

// A card as delivered (the simulated card's own): the UID and its check byte in block 0,
// transport trailers (key A and key B FF..FF, access bytes FF 07 80 69), all else zero.
Blocks new_card(const Uid& uid, bool is4k);

bool is4k(const Blocks& blocks);
Uid uid_of(const Blocks& blocks);
// Whether byte 4 of block 0 is the XOR of the four UID bytes before it.
bool uid_check_ok(const Blocks& blocks);

// A UID drawn at random, never the cascade tag 0x88 first nor all zeros.
Uid random_uid();

}  // namespace simbench
