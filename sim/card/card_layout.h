// Where the blocks of a MIFARE Classic card sit: a 1K card has 16 sectors of 4 blocks; a 4K
// card 32 sectors of 4 blocks, then 8 of 16. The last block of each sector is its trailer; the
// access bits cover three groups of data blocks (one block each in a small sector, five in a
// large one) and the trailer.
#pragma once

namespace simreader {

class CardLayout {
  public:
    explicit constexpr CardLayout(bool is4k) : is4k_(is4k) {}

    constexpr bool is4k() const { return is4k_; }
    constexpr int sectors() const { return is4k_ ? kSmallSectors4k + kLargeSectors : 16; }
    constexpr int blocks() const { return is4k_ ? 256 : 64; }

    constexpr int blocks_in(int sector) const {
        return sector < kSmallSectors4k ? kSmallBlocks : kLargeBlocks;
    }
    constexpr int first_block(int sector) const {
        return sector < kSmallSectors4k ? sector * kSmallBlocks
                                        : kLargeStart + (sector - kSmallSectors4k) * kLargeBlocks;
    }
    constexpr int trailer_of(int sector) const {
        return first_block(sector) + blocks_in(sector) - 1;
    }
    constexpr int sector_of(int block) const {
        return block < kLargeStart ? block / kSmallBlocks
                                   : kSmallSectors4k + (block - kLargeStart) / kLargeBlocks;
    }
    // The access group of a block: 0-2 for data blocks, 3 for the trailer.
    constexpr int group_of(int block) const {
        const int sector = sector_of(block);
        const int offset = block - first_block(sector);
        if (block == trailer_of(sector)) {
            return 3;
        }
        return blocks_in(sector) == kSmallBlocks ? offset : offset / kLargeGroup;
    }

  private:
    static constexpr int kSmallSectors4k = 32;
    static constexpr int kLargeSectors = 8;
    static constexpr int kSmallBlocks = 4;
    static constexpr int kLargeBlocks = 16;
    static constexpr int kLargeGroup = 5;
    static constexpr int kLargeStart = kSmallSectors4k * kSmallBlocks;

    bool is4k_;
};

}  // namespace simreader
