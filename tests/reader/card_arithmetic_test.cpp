// The pure card arithmetic: block and sector numbers, the trailer RFChangePassA writes, the
// serial byte order and the access bits.
#include <gtest/gtest.h>

#include "tests/support/param_name.h"

#include <optional>

#include "reader/sectors.h"
#include "reader/serial_number.h"
#include "reader/trailer.h"
#include "sim/card/access_bits.h"
#include "tests/reader/arithmetic_cases.h"

namespace {

using reader_test::ArithmeticCase;
using reader_test::Op;
using tagwell::BlockTarget;

std::optional<BlockTarget> target_of(const ArithmeticCase& c) {
    switch (c.op) {
        case Op::Read:
            return tagwell::read_target(c.number);
        case Op::Write:
            return tagwell::write_target(c.number);
        case Op::ChangePassA:
            return tagwell::trailer_target(c.number);
    }
    return std::nullopt;
}

class Arithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(Arithmetic, SectorAndBlockHandedToTheReader) {
    const ArithmeticCase& c = GetParam();
    const auto target = target_of(c);
    if (c.sector < 0) {
        EXPECT_FALSE(target.has_value());
        return;
    }
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->sector, c.sector);
    EXPECT_EQ(target->block, c.block);
}

INSTANTIATE_TEST_SUITE_P(Cases, Arithmetic, ::testing::ValuesIn(reader_test::kArithmeticCases),
                         test_support::NameFromWhat{});

TEST(Arithmetic, EveryWritableTrailerStaysInItsSector) {
    for (int s = 0; s < 256; ++s) {
        const auto target = tagwell::trailer_target(s);
        ASSERT_EQ(target.has_value(), s <= 63) << s;
        if (target) {
            EXPECT_EQ(tagwell::sector_of_block(target->block), s);
            EXPECT_EQ(target->block % 4, 3);
        }
    }
}

TEST(Trailer, NewKeyATransportAccessAndTransportKeyB) {
    const tagwell::Key key{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    EXPECT_EQ(tagwell::make_trailer(key.data()),
              (tagwell::Block{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xFF, 0x07, 0x80, 0x69, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Serial, LowestByteFirst) {
    EXPECT_EQ(tagwell::serial_bytes(0x78563412U),
              (std::array<std::uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));
}

// The delivery bytes, and two configurations common in the field (read with key A or B, write
// with key B; keys changed with key B).
TEST(AccessBits, KnownByteTriples) {
    struct Known {
        std::array<std::uint8_t, 3> bytes;
        simreader::AccessConditions conditions;
    };
    const std::array known{
        Known{{0xFF, 0x07, 0x80}, {0b000, 0b000, 0b000, 0b001}},
        Known{{0x7F, 0x07, 0x88}, {0b000, 0b000, 0b000, 0b011}},
        Known{{0x78, 0x77, 0x88}, {0b100, 0b100, 0b100, 0b011}},
    };
    for (const Known& k : known) {
        EXPECT_EQ(simreader::decode_access_bits(k.bytes.data()), k.conditions);
        EXPECT_EQ(simreader::encode_access_bits(k.conditions), k.bytes);
    }
}

// Each of the eight conditions in each group, the others held at a different value: the
// bytes carry C1 C2 C3 of group g in bit g of their nibbles (worked out by hand from the byte
// layout for group 0 and the trailer), and decoding gives the conditions back.
TEST(AccessBits, AllEightConditionsInEveryGroup) {
    for (unsigned g = 0; g < 4; ++g) {
        for (std::uint8_t c = 0; c < 8; ++c) {
            simreader::AccessConditions conditions{7, 7, 7, 7};
            conditions[g] = c;
            const auto bytes = simreader::encode_access_bits(conditions);
            const unsigned c1 = (c >> 2U) & 1U;
            const unsigned c2 = (c >> 1U) & 1U;
            const unsigned c3 = c & 1U;
            EXPECT_EQ((bytes[1] >> (4U + g)) & 1U, c1) << g << " " << int{c};
            EXPECT_EQ((bytes[2] >> g) & 1U, c2) << g << " " << int{c};
            EXPECT_EQ((bytes[2] >> (4U + g)) & 1U, c3) << g << " " << int{c};
            EXPECT_EQ((bytes[0] >> g) & 1U, 1U - c1) << g << " " << int{c};
            EXPECT_EQ((bytes[0] >> (4U + g)) & 1U, 1U - c2) << g << " " << int{c};
            EXPECT_EQ((bytes[1] >> g) & 1U, 1U - c3) << g << " " << int{c};
            EXPECT_EQ(simreader::decode_access_bits(bytes.data()), conditions);
        }
    }
}

TEST(AccessBits, AnyBitDisagreeingWithItsInvertedCopyIsRefused) {
    const auto good = simreader::encode_access_bits({0b000, 0b011, 0b100, 0b001});
    for (unsigned bit = 0; bit < 24; ++bit) {
        auto bytes = good;
        bytes[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
        EXPECT_FALSE(simreader::decode_access_bits(bytes.data()).has_value()) << bit;
    }
}

}  // namespace
