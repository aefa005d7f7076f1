// Block and sector numbers as the card operations compute them: four blocks to a sector, and
// every number handed to the reader cut to its low 8 bits. These are the library's rules, kept
// apart so they can be checked without a reader; they are not the card's layout (on a 4K card
// the blocks above 127 sit in sectors of 16, which only the simulated card knows about).
#pragma once

#include <cstdint>
#include <optional>

namespace tagwell {

// The sector to authenticate and the block to read or write, as the reader receives them.
struct BlockTarget {
    std::uint8_t sector;
    std::uint8_t block;
    friend bool operator==(const BlockTarget&, const BlockTarget&) = default;
};

inline constexpr int kBlocksPerSector = 4;

// Sector of a block and trailer block of a sector, four blocks to a sector.
constexpr int sector_of_block(int block) {
    return block / kBlocksPerSector;
}
constexpr int trailer_block_of(int sector) {
    return kBlocksPerSector * sector + 3;
}

// A read: the signed block number divided by four (truncating towards zero) names the sector,
// cut to 8 bits; the block is the number's own low 8 bits. Block 263 gives sector 65, block 7.
constexpr BlockTarget read_target(std::int32_t block) {
    return {static_cast<std::uint8_t>(sector_of_block(block)), static_cast<std::uint8_t>(block)};
}

// A write: the block number is cut to 8 bits first and the sector follows from that.
constexpr BlockTarget write_target(std::int32_t block) {
    const auto low = static_cast<std::uint8_t>(block);
    return {static_cast<std::uint8_t>(sector_of_block(low)), low};
}

// The last sector whose trailer block number fits the reader's 8-bit block argument.
inline constexpr int kLastTrailerSector = 63;

// The trailer of the sector named by the low 8 bits of sector, or nothing for sectors 64-255,
// whose trailer block would not fit in 8 bits (and would land in another sector if cut).
constexpr std::optional<BlockTarget> trailer_target(std::int32_t sector) {
    const auto low = static_cast<std::uint8_t>(sector);
    if (low > kLastTrailerSector) {
        return std::nullopt;
    }
    return BlockTarget{low, static_cast<std::uint8_t>(trailer_block_of(low))};
}

}  // namespace tagwell
