// The simulated MIFARE Classic card: layout, delivery state, card search, and the access
// conditions of its sector trailers.
#include <gtest/gtest.h>

#include "reader/trailer.h"
#include "sim/card/access_bits.h"
#include "sim/card/card_model.h"

namespace {

using simreader::Block;
using simreader::CardLayout;
using simreader::CardResult;
using simreader::Key;
using simreader::KeyType;
using simreader::MifareCard;

// Stored low byte first, so the card reports it as serial 0x78563412. The bytes XOR to 0x08, which
// a delivered card carries in byte 4 of block 0.
constexpr simreader::Uid kUid{0x12, 0x34, 0x56, 0x78};
constexpr Key kTransport = tagwell::kTransportKey;
constexpr Key kKeyA{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
constexpr Key kKeyB{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};

// Builds a trailer with chosen conditions and key B, where make_trailer fixes both. Key A goes to
// bytes 0-5, the access bytes to 6-8, 0x69 to byte 9 and key B to 10-15. conditions[3] governs the
// trailer itself, and 0 to 2 govern the data groups.
Block trailer(const Key& a, const simreader::AccessConditions& conditions, const Key& b) {
    Block t{};
    const auto access = simreader::encode_access_bits(conditions);
    std::copy(a.begin(), a.end(), t.begin());
    std::copy(access.begin(), access.end(), t.begin() + 6);
    t[9] = 0x69;
    std::copy(b.begin(), b.end(), t.begin() + 10);
    return t;
}

Block filled(std::uint8_t value) {
    Block b{};
    b.fill(value);
    return b;
}

// Walks the sectors with a running block number, so a gap or overlap shows up at the sector where
// it starts. The last block of a sector must be its trailer and fall in group 3, whatever the
// sector size.
TEST(CardLayout, EveryBlockBelongsToTheSectorThatHoldsIt) {
    for (const bool is4k : {false, true}) {
        const CardLayout layout(is4k);
        int next = 0;
        for (int s = 0; s < layout.sectors(); ++s) {
            ASSERT_EQ(layout.first_block(s), next) << s;
            for (int i = 0; i < layout.blocks_in(s); ++i) {
                EXPECT_EQ(layout.sector_of(next + i), s) << next + i;
            }
            next += layout.blocks_in(s);
            EXPECT_EQ(layout.trailer_of(s), next - 1);
            EXPECT_EQ(layout.group_of(next - 1), 3);
        }
        EXPECT_EQ(next, layout.blocks());
    }
    const CardLayout k4(true);
    EXPECT_EQ(k4.sectors(), 40);
    // Sectors 0-31 hold 4 blocks each (32 * 4 = 128), and sectors 32-39 hold 16, so sector 32 runs
    // from 128 to 143.
    EXPECT_EQ(k4.trailer_of(31), 127);
    EXPECT_EQ(k4.first_block(32), 128);
    EXPECT_EQ(k4.trailer_of(32), 143);
    EXPECT_EQ(k4.trailer_of(39), 255);
    // Sectors of 16 share their access bits in groups of five data blocks.
    EXPECT_EQ(k4.group_of(128 + 4), 0);
    EXPECT_EQ(k4.group_of(128 + 5), 1);
    // Block 14 is the last data block of a large sector: 14 / 5 = 2, while the trailer at 15 gives
    // 3.
    EXPECT_EQ(k4.group_of(128 + 14), 2);
    EXPECT_EQ(CardLayout(false).sectors(), 16);
}

TEST(CardModel, DeliveredWithUidBlockAndTransportTrailers) {
    for (const bool is4k : {false, true}) {
        const MifareCard card(kUid, is4k);
        const Block& maker = card.raw_block(0);
        EXPECT_EQ(maker[0], 0x12);
        EXPECT_EQ(maker[3], 0x78);
        EXPECT_EQ(maker[4], 0x12 ^ 0x34 ^ 0x56 ^ 0x78);
        EXPECT_EQ(card.serial(), 0x78563412U);
        const Block delivered = tagwell::make_trailer(kTransport.data());
        // Starts at 1 because block 0 holds the manufacturer data checked above. raw_block shows
        // stored bytes, including key A, which a read through the card hides.
        for (int b = 1; b < card.layout().blocks(); ++b) {
            const bool is_trailer = card.layout().group_of(b) == 3;
            EXPECT_EQ(card.raw_block(b), is_trailer ? delivered : Block{}) << b;
        }
    }
}

// Gives each test its own 1K card in delivery state. Tests call activate, then auth, then read or
// write blocks of that sector; configure runs the whole sequence to install a trailer.
class Card : public ::testing::Test {
  protected:
    // The card search a reader makes before it authenticates.
    void activate() {
        // A failed ASSERT here leaves only this helper, not the calling test, so the test's later
        // calls then fail as well.
        std::uint32_t serial = 0;
        ASSERT_EQ(card_.request(), CardResult::Ok);
        ASSERT_EQ(card_.resolve(serial), CardResult::Ok);
        ASSERT_EQ(card_.select(serial), CardResult::Ok);
    }
    CardResult auth(int sector, KeyType type, const Key& key) {
        return card_.authenticate(sector, type, key);
    }
    // Sets a sector's trailer through the delivery configuration (key A may write it all).
    void configure(int sector, const Block& t) {
        // Works only while the sector still has the transport key and delivery conditions, so a
        // second call for the same sector would fail once the first has changed key A.
        activate();
        ASSERT_EQ(auth(sector, KeyType::A, kTransport), CardResult::Ok);
        ASSERT_EQ(card_.write(card_.layout().trailer_of(sector), t), CardResult::Ok);
    }
    Block read(int block, CardResult expected = CardResult::Ok) {
        // The 0xEE fill makes a read that reports Ok without delivering data differ from an
        // expected block of zeros.
        Block out = filled(0xEE);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(card_.read(block, out), expected) << block;
        return out;
    }

    MifareCard card_{kUid, false};
};

TEST_F(Card, SearchNeedsRequestThenTheRightSerial) {
    std::uint32_t serial = 0;
    EXPECT_EQ(card_.resolve(serial), CardResult::NoCard);
    EXPECT_EQ(card_.request(), CardResult::Ok);
    // The serial is off by one in its lowest byte. The refusal does not undo the request, since
    // resolve succeeds next without another one.
    EXPECT_EQ(card_.select(0x78563413U), CardResult::NoCard);
    EXPECT_EQ(card_.resolve(serial), CardResult::Ok);
    EXPECT_EQ(serial, 0x78563412U);
    EXPECT_EQ(card_.select(serial), CardResult::Ok);
    EXPECT_EQ(card_.card_type(), 0x0004);
    EXPECT_EQ(MifareCard(kUid, true).card_type(), 0x0002);
}

TEST_F(Card, DeliveryStateOpensDataBlocksToKeyAAndHidesKeyA) {
    activate();
    EXPECT_EQ(auth(1, KeyType::A, kTransport), CardResult::Ok);
    EXPECT_EQ(card_.write(5, filled(0x5A)), CardResult::Ok);
    EXPECT_EQ(read(5), filled(0x5A));
    // Key A reads back as zeros; key B is readable with key A in this configuration.
    EXPECT_EQ(read(7), (Block{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF}));
    // A readable key B cannot authenticate.
    EXPECT_EQ(auth(1, KeyType::B, kTransport), CardResult::AuthFailed);
}

TEST_F(Card, OnlyTheSectorLastAuthenticatedIsReachable) {
    activate();
    read(4, CardResult::AccessDenied);
    ASSERT_EQ(auth(1, KeyType::A, kTransport), CardResult::Ok);
    // Sector 1 covers blocks 4-7, so 3 and 8 are its nearest neighbours on either side. Block 64
    // below is one past the end of a 1K card and is refused in the same way.
    read(3, CardResult::AccessDenied);
    read(8, CardResult::AccessDenied);
    EXPECT_EQ(card_.write(8, filled(1)), CardResult::AccessDenied);
    read(64, CardResult::AccessDenied);
    ASSERT_EQ(auth(2, KeyType::A, kTransport), CardResult::Ok);
    read(8);
    read(4, CardResult::AccessDenied);
}

TEST_F(Card, WrongKeyFailsAndTheCardMustBeSearchedForAgain) {
    activate();
    EXPECT_EQ(auth(1, KeyType::A, kKeyA), CardResult::AuthFailed);
    // The right key does not help here: the failed attempt dropped the card from its selected
    // state, so it answers NoCard until activate runs again.
    EXPECT_EQ(auth(1, KeyType::A, kTransport), CardResult::NoCard);
    activate();
    EXPECT_EQ(auth(1, KeyType::A, kTransport), CardResult::Ok);
    EXPECT_EQ(auth(16, KeyType::A, kTransport), CardResult::AuthFailed);  // no such sector on 1K
}

TEST_F(Card, NewKeyAReplacesTheOldOne) {
    configure(1, tagwell::make_trailer(kKeyA.data()));
    activate();
    EXPECT_EQ(auth(1, KeyType::A, kTransport), CardResult::AuthFailed);
    activate();
    EXPECT_EQ(auth(1, KeyType::A, kKeyA), CardResult::Ok);
    // Compared through raw_block because an ordinary read returns key A as zeros.
    EXPECT_EQ(card_.raw_block(7), tagwell::make_trailer(kKeyA.data()));
}

TEST_F(Card, WriteWithKeyBConfiguration) {
    // 78 77 88: data read with A or B, written with B only; the trailer is managed with key B.
    configure(1, trailer(kKeyA, {0b100, 0b100, 0b100, 0b011}, kKeyB));
    activate();
    ASSERT_EQ(auth(1, KeyType::A, kKeyA), CardResult::Ok);
    EXPECT_EQ(read(4), Block{});
    EXPECT_EQ(card_.write(4, filled(0x44)), CardResult::AccessDenied);
    EXPECT_EQ(card_.write(7, tagwell::make_trailer(kTransport.data())), CardResult::AccessDenied);
    // Reading still works after the two refused writes, so a denial does not end the
    // authentication. Both keys come back as zeros and only bytes 6-9 are shown.
    EXPECT_EQ(read(7), (Block{0, 0, 0, 0, 0, 0, 0x78, 0x77, 0x88, 0x69, 0, 0, 0, 0, 0, 0}));

    // No new search is needed, as the previous authentication succeeded. Key B is accepted because
    // this configuration keeps it unreadable, unlike the delivery one.
    ASSERT_EQ(auth(1, KeyType::B, kKeyB), CardResult::Ok);
    EXPECT_EQ(card_.write(4, filled(0x44)), CardResult::Ok);
    EXPECT_EQ(read(4), filled(0x44));
}

TEST_F(Card, TrailerWriteChangesOnlyThePartsTheKeyMayWrite) {
    // 100: keys written with key B, access bytes never.
    const Block locked = trailer(kKeyA, {0, 0, 0, 0b100}, kKeyB);
    configure(1, locked);
    activate();
    ASSERT_EQ(auth(1, KeyType::B, kKeyB), CardResult::Ok);
    // The write reports Ok although part of it is dropped. It offers access bytes FF 07 80, but
    // the card keeps F7 8F 00 from the locked trailer and takes just the two keys.
    ASSERT_EQ(card_.write(7, tagwell::make_trailer(kTransport.data())), CardResult::Ok);
    Block expected = locked;
    std::fill(expected.begin(), expected.begin() + 6, 0xFF);
    std::fill(expected.begin() + 10, expected.end(), 0xFF);
    EXPECT_EQ(card_.raw_block(7), expected);
}

TEST_F(Card, ManufacturerBlockIsNeverWritten) {
    activate();
    ASSERT_EQ(auth(0, KeyType::A, kTransport), CardResult::Ok);
    // Key A may write data blocks under the delivery conditions, so the refusal comes from the
    // block being number 0.
    EXPECT_EQ(card_.write(0, filled(0)), CardResult::AccessDenied);
    EXPECT_EQ(read(0)[0], 0x12);
}

TEST_F(Card, InconsistentAccessBytesBlockTheSector) {
    Block bad = tagwell::make_trailer(kTransport.data());
    bad[6] = 0xFE;  // ~C1 of group 0 no longer matches C1
    // The write itself is accepted, as configure asserts. The mismatch takes effect at the next
    // authentication, where even the correct key fails, while sector 1 stays usable.
    configure(2, bad);
    activate();
    EXPECT_EQ(auth(2, KeyType::A, kTransport), CardResult::AuthFailed);
    activate();
    EXPECT_EQ(auth(1, KeyType::A, kTransport), CardResult::Ok);
}

TEST(Card4K, LargeSectorsShareAccessBitsInGroupsOfFive) {
    MifareCard card(kUid, true);
    std::uint32_t serial = 0;
    ASSERT_EQ(card.request(), CardResult::Ok);
    ASSERT_EQ(card.resolve(serial), CardResult::Ok);
    ASSERT_EQ(card.select(serial), CardResult::Ok);
    ASSERT_EQ(card.authenticate(32, KeyType::A, kTransport), CardResult::Ok);
    // Group 1 (blocks 133-137) read-only, the others as delivered.
    ASSERT_EQ(card.write(143, trailer(kTransport, {0b000, 0b010, 0b000, 0b001}, kTransport)),
              CardResult::Ok);
    // The new conditions apply at once, without authenticating again. Group 1 is 128 + 5 to 128 +
    // 9, and the loop stops before the trailer at 143.
    for (int b = 128; b < 143; ++b) {
        const bool read_only = b >= 133 && b <= 137;
        EXPECT_EQ(card.write(b, filled(0x33)),
                  read_only ? CardResult::AccessDenied : CardResult::Ok)
            << b;
    }
    // Sector 39 spans 240-255, so 254 is the card's last data block.
    ASSERT_EQ(card.authenticate(39, KeyType::A, kTransport), CardResult::Ok);
    EXPECT_EQ(card.write(254, filled(0x39)), CardResult::Ok);
    EXPECT_EQ(card.raw_block(254), filled(0x39));
}

}  // namespace
