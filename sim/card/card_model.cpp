#include "sim/card/card_model.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace simreader {
namespace {

using tagwell::kAccessOffset;
using tagwell::kKeyAOffset;
using tagwell::kKeyBOffset;
using tagwell::kKeySize;

constexpr std::size_t kAccessSize = 4;  // the three access bytes and the general-purpose byte

// Manufacturer data after the UID and its check byte (our own, arbitrary).
constexpr std::array<std::uint8_t, 11> kMakerData{0x08, 0x04, 0x00, 0x53, 0x49, 0x4D,
                                                  0x43, 0x41, 0x52, 0x44, 0x31};

void copy_part(Block& to, const Block& from, std::size_t offset, std::size_t size) {
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), size,
                to.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

MifareCard::MifareCard(const Uid& uid, bool is4k)
    : layout_(is4k), blocks_(static_cast<std::size_t>(layout_.blocks())) {
    Block& maker = blocks_[0];
    std::copy(uid.begin(), uid.end(), maker.begin());
    maker[4] = static_cast<std::uint8_t>(uid[0] ^ uid[1] ^ uid[2] ^ uid[3]);
    std::copy(kMakerData.begin(), kMakerData.end(), maker.begin() + 5);
    const Block delivered = tagwell::make_trailer(tagwell::kTransportKey.data());
    for (int s = 0; s < layout_.sectors(); ++s) {
        blocks_[static_cast<std::size_t>(layout_.trailer_of(s))] = delivered;
    }
}

MifareCard::MifareCard(std::vector<Block> blocks)
    : layout_(blocks.size() == static_cast<std::size_t>(CardLayout(true).blocks())) {
    replace_blocks(std::move(blocks));
}

void MifareCard::replace_blocks(std::vector<Block> blocks) {
    blocks_ = std::move(blocks);
    blocks_.resize(static_cast<std::size_t>(layout_.blocks()));
}

std::uint32_t MifareCard::serial() const {
    const Block& maker = blocks_[0];
    return static_cast<std::uint32_t>(maker[0]) | (static_cast<std::uint32_t>(maker[1]) << 8U) |
           (static_cast<std::uint32_t>(maker[2]) << 16U) |
           (static_cast<std::uint32_t>(maker[3]) << 24U);
}

std::uint16_t MifareCard::card_type() const {
    return layout_.is4k() ? 0x0002 : 0x0004;
}

std::uint8_t MifareCard::card_size() const {
    return layout_.is4k() ? 0x18 : 0x08;
}

CardResult MifareCard::request() {
    state_ = State::Ready;
    return CardResult::Ok;
}

CardResult MifareCard::resolve(std::uint32_t& serial) {
    if (state_ != State::Ready) {
        return CardResult::NoCard;
    }
    serial = this->serial();
    return CardResult::Ok;
}

CardResult MifareCard::select(std::uint32_t serial) {
    if (state_ != State::Ready || serial != this->serial()) {
        return CardResult::NoCard;
    }
    state_ = State::Active;
    return CardResult::Ok;
}

bool MifareCard::conditions(int sector, simreader::AccessConditions& out) const {
    const auto decoded = simreader::decode_access_bits(trailer(sector).data() + kAccessOffset);
    if (decoded) {
        out = *decoded;
    }
    return decoded.has_value();
}

CardResult MifareCard::authenticate(int sector, KeyType type, const Key& key) {
    if (state_ != State::Active && state_ != State::Authenticated) {
        return CardResult::NoCard;
    }
    simreader::AccessConditions cond{};
    bool ok = sector >= 0 && sector < layout_.sectors() && conditions(sector, cond);
    if (ok) {
        const Block& t = trailer(sector);
        const std::size_t offset = type == KeyType::A ? kKeyAOffset : kKeyBOffset;
        ok = std::equal(key.begin(), key.end(), t.begin() + static_cast<std::ptrdiff_t>(offset)) &&
             !(type == KeyType::B && key_b_readable(cond[3]));
    }
    if (!ok) {
        state_ = State::Idle;
        auth_sector_ = -1;
        return CardResult::AuthFailed;
    }
    state_ = State::Authenticated;
    auth_sector_ = sector;
    auth_key_ = type;
    return CardResult::Ok;
}

bool MifareCard::may_access(int block) const {
    return state_ == State::Authenticated && block >= 0 && block < layout_.blocks() &&
           layout_.sector_of(block) == auth_sector_;
}

Block MifareCard::masked_trailer(const Block& stored, std::uint8_t condition) const {
    const TrailerRule& rule = kTrailerRules.at(condition);
    Block out{};
    if (permits(rule.read_access, auth_key_)) {
        copy_part(out, stored, kAccessOffset, kAccessSize);
    }
    if (permits(rule.read_key_b, auth_key_)) {
        copy_part(out, stored, kKeyBOffset, kKeySize);
    }
    return out;
}

CardResult MifareCard::read(int block, Block& out) const {
    simreader::AccessConditions cond{};
    if (!may_access(block) || !conditions(auth_sector_, cond)) {
        return CardResult::AccessDenied;
    }
    const int group = layout_.group_of(block);
    const Block& stored = raw_block(block);
    if (group == 3) {
        out = masked_trailer(stored, cond[3]);
        return CardResult::Ok;
    }
    if (!permits(kDataRules.at(cond.at(static_cast<std::size_t>(group))).read, auth_key_)) {
        return CardResult::AccessDenied;
    }
    out = stored;
    return CardResult::Ok;
}

CardResult MifareCard::write_trailer(int block, const Block& data, std::uint8_t condition) {
    const TrailerRule& rule = kTrailerRules.at(condition);
    const bool key_a = permits(rule.write_key_a, auth_key_);
    const bool access = permits(rule.write_access, auth_key_);
    const bool key_b = permits(rule.write_key_b, auth_key_);
    if (!key_a && !access && !key_b) {
        return CardResult::AccessDenied;
    }
    // Access bytes that fail their own check are written all the same and block the sector
    // for good, as on a real card.
    Block& stored = blocks_[static_cast<std::size_t>(block)];
    if (key_a) {
        copy_part(stored, data, kKeyAOffset, kKeySize);
    }
    if (access) {
        copy_part(stored, data, kAccessOffset, kAccessSize);
    }
    if (key_b) {
        copy_part(stored, data, kKeyBOffset, kKeySize);
    }
    return CardResult::Ok;
}

CardResult MifareCard::write(int block, const Block& data) {
    simreader::AccessConditions cond{};
    if (block == 0 || !may_access(block) || !conditions(auth_sector_, cond)) {
        return CardResult::AccessDenied;
    }
    const int group = layout_.group_of(block);
    if (group == 3) {
        return write_trailer(block, data, cond[3]);
    }
    if (!permits(kDataRules.at(cond.at(static_cast<std::size_t>(group))).write, auth_key_)) {
        return CardResult::AccessDenied;
    }
    blocks_[static_cast<std::size_t>(block)] = data;
    return CardResult::Ok;
}

}  // namespace simreader
