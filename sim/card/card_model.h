// A MIFARE Classic card in the reader's field: its memory (manufacturer block with the UID,
// data blocks, sector trailers) and the card's side of the reader calls, with the access
// conditions each sector trailer sets.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "reader/tagwell.h"
#include "reader/trailer.h"
#include "sim/card/access_bits.h"
#include "sim/card/access_rules.h"
#include "sim/card/card_layout.h"

namespace simreader {

using tagwell::Block;
using tagwell::Key;
using Uid = std::array<std::uint8_t, TAGWELL_SERIAL_SIZE>;

enum class CardResult : std::uint8_t { Ok, NoCard, AuthFailed, AccessDenied };

class MifareCard {
  public:
    // A card as delivered: block 0 carries the UID and its check byte, every trailer holds the
    // transport keys and access bytes, all other blocks are zero.
    MifareCard(const Uid& uid, bool is4k);
    // A card with the given memory, as a dump of it holds it: 256 blocks make a 4K card, any
    // other count is taken as the 64 blocks of a 1K card (missing blocks zero, extra ones cut).
    explicit MifareCard(std::vector<Block> blocks);

    const CardLayout& layout() const { return layout_; }
    // The UID as one 32-bit value, UID byte 0 in the lowest bits.
    std::uint32_t serial() const;
    std::uint16_t card_type() const;  // answer to a request: 0x0004 for 1K, 0x0002 for 4K
    std::uint8_t card_size() const;   // answer to a select: 0x08 for 1K, 0x18 for 4K

    // The card's side of a card search: a request wakes it, the resolve reads its serial, the
    // select activates the card with that serial.
    CardResult request();
    CardResult resolve(std::uint32_t& serial);
    CardResult select(std::uint32_t serial);

    // Authenticates a sector with the given key; a failure sends the card back to idle, so it
    // must be searched for again.
    CardResult authenticate(int sector, KeyType type, const Key& key);

    // Reads and writes within the sector last authenticated, as its access conditions allow.
    // A trailer reads back with zeros for key A and for a key B the key may not read; a trailer
    // write changes only the parts the key may write. Block 0 is never written.
    CardResult read(int block, Block& out) const;
    CardResult write(int block, const Block& data);

    // Losing the field (card taken out, field switched off) resets the card to idle.
    void power_off() { state_ = State::Idle; }

    const Block& raw_block(int block) const { return blocks_.at(static_cast<std::size_t>(block)); }
    const std::vector<Block>& blocks() const { return blocks_; }
    // The memory as another process left it; the card stays where its search and
    // authentication had brought it.
    void replace_blocks(std::vector<Block> blocks);

  private:
    enum class State : std::uint8_t { Idle, Ready, Active, Authenticated };

    const Block& trailer(int sector) const { return raw_block(layout_.trailer_of(sector)); }
    bool conditions(int sector, simreader::AccessConditions& out) const;
    bool may_access(int block) const;
    Block masked_trailer(const Block& stored, std::uint8_t condition) const;
    CardResult write_trailer(int block, const Block& data, std::uint8_t condition);

    CardLayout layout_;
    std::vector<Block> blocks_;
    State state_ = State::Idle;
    int auth_sector_ = -1;
    KeyType auth_key_ = KeyType::A;
};

}  // namespace simreader
