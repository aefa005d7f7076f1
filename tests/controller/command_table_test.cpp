// The command table's own invariants and the counters' decoding; what each command puts on the
// line is in the wire scenarios (tests/support/controller_wire.h), run against every binding.
#include <gtest/gtest.h>

#include <set>

#include "controller/command_table.h"
#include "controller/counters.h"

namespace {

TEST(Counters, DecodedBigEndianAfterAnUnusedByte) {
    const std::uint8_t reply[11] = {0x00, 0x01, 0x02, 0x00, 0x00, 0x01,
                                    0x00, 0x00, 0x00, 0x00, 0xFF};
    const auto c = ventrix::decode_counters(reply);
    EXPECT_EQ(c.first, 258U);
    EXPECT_EQ(c.second, 256U);
    EXPECT_EQ(c.third, 255U);
    const std::uint8_t high[11] = {0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFE, 0x80, 0x00, 0x00, 0x01};
    const auto h = ventrix::decode_counters(high);
    EXPECT_EQ(h.first, 65535U);
    EXPECT_EQ(h.second, 0xFFFFFFFEU);
    EXPECT_EQ(h.third, 0x80000001U);
}

TEST(CommandTable, RowsAreOrderedByIdWithDistinctCodes) {
    std::set<std::uint8_t> codes;
    int i = 0;
    for (const auto& c : ventrix::all_commands()) {
        EXPECT_EQ(static_cast<int>(c.id), i++) << c.name;
        EXPECT_TRUE(codes.insert(c.code).second) << c.name;
        EXPECT_EQ(ventrix::find_command(c.code), &c);
        EXPECT_LE(c.out_offset + c.out_length, c.reply_length == 0 ? 0 : c.reply_length) << c.name;
    }
    EXPECT_EQ(ventrix::find_command(0x00), nullptr);
}

}  // namespace
