/*
 * Converts between a raw dump and a list of blocks, and answers questions about a card from its
 * block count and block 0. The dump's size is the one thing checked on the way in; the way back
 * writes however many blocks it is given.
 */
#include "sim/bench/card_image.h"

#include <algorithm>
#include <random>

namespace simbench {

namespace {

constexpr std::uint8_t kCascadeTag = 0x88;

}  // namespace

std::optional<Blocks> blocks_from_image(std::span<const std::uint8_t> image) {
    if (image.size() != kImageSize1k && image.size() != kImageSize4k) {
        return std::nullopt;
    }
    Blocks blocks(image.size() / tagwell::kBlockSize);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::copy_n(image.subspan(b * tagwell::kBlockSize).begin(), tagwell::kBlockSize,
                    blocks[b].begin());
    }
    return blocks;
}

Bytes image_from_blocks(const Blocks& blocks) {
    Bytes image;
    image.reserve(blocks.size() * tagwell::kBlockSize);
    for (const Block& block : blocks) {
        image.insert(image.end(), block.begin(), block.end());
    }
    return image;
}

Blocks new_card(const Uid& uid, bool is4k) {
    return simreader::MifareCard(uid, is4k).blocks();
}

bool is4k(const Blocks& blocks) {
    return blocks.size() * tagwell::kBlockSize == kImageSize4k;
}

Uid uid_of(const Blocks& blocks) {
    // at() throws std::out_of_range when there are no blocks, where plain indexing would read past
    // the end.
    Uid uid{};
    std::copy_n(blocks.at(0).begin(), uid.size(), uid.begin());
    return uid;
}

bool uid_check_ok(const Blocks& blocks) {
    const Block& maker = blocks.at(0);
    // XOR of equal values is zero, so DE AD BE EF passes with 22 as its fifth byte.
    return (maker[0] ^ maker[1] ^ maker[2] ^ maker[3] ^ maker[4]) == 0;
}

Uid random_uid() {
    std::random_device source;
    std::uniform_int_distribution<int> byte(0, 255);
    Uid uid{};
    // An unusable draw is thrown away whole and all the bytes are drawn again.
    do {
        std::generate(uid.begin(), uid.end(),
                      [&] { return static_cast<std::uint8_t>(byte(source)); });
    } while (uid[0] == kCascadeTag || uid == Uid{});
    return uid;
}

}  // namespace simbench
