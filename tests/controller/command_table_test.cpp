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

// The rows' order by id is checked where the table is compiled (in_id_order).
TEST(CommandTable, RowsHaveDistinctCodes) {
    std::set<std::uint8_t> codes;
    for (const auto& c : ventrix::all_commands()) {
        EXPECT_TRUE(codes.insert(c.code).second) << c.name;
        EXPECT_EQ(ventrix::find_command(c.code), &c);
        EXPECT_LE(c.out.offset + c.out.length, c.reply_length) << c.name;
        EXPECT_EQ(c.write_only, c.reply_length == 0) << c.name;
    }
    EXPECT_EQ(ventrix::find_command(0x00), nullptr);
}

// The layouts' fields sit inside what they describe, each byte in at most one field, and a
// reply's numbers inside the bytes handed over; a row that breaks this builds or decodes
// bytes it does not own.
TEST(CommandTable, FieldsLieWithinTheirPayloadWithoutOverlap) {
    for (const auto& c : ventrix::all_commands()) {
        std::set<int> used;
        for (const auto& f : ventrix::named(c.request->fields)) {
            EXPECT_FALSE(c.request->entries) << c.name;
            EXPECT_GE(f.offset, 1) << c.name << " " << f.name << ": byte 0 is always 00";
            EXPECT_LE(f.offset + f.width, c.request->size) << c.name << " " << f.name;
            for (int b = f.offset; b < f.offset + f.width; ++b) {
                EXPECT_TRUE(used.insert(b).second) << c.name << " " << f.name;
            }
        }
        for (const auto& f : ventrix::numbers_of(c.out)) {
            EXPECT_GE(f.offset, c.out.offset) << c.name << " " << f.name;
            EXPECT_LE(f.offset + f.width, c.out.offset + c.out.length) << c.name << " " << f.name;
        }
        EXPECT_EQ(c.out.length > 0, c.out.name != nullptr) << c.name;
    }
}

}  // namespace
