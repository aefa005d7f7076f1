#include <gtest/gtest.h>

#include "tests/support/param_name.h"

#include <set>
#include <vector>

#include "controller/command_table.h"
#include "controller/counters.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ventrix::CommandArgs;
using ventrix::CommandId;

Bytes payload_of(CommandId id, const CommandArgs& args) {
    std::uint8_t out[ventrix::kPayloadBufferSize] = {};
    const std::size_t n = ventrix::build_payload(ventrix::command_spec(id).shape, args, out);
    return Bytes(out, out + n);
}

CommandArgs value(std::uint32_t v) {
    CommandArgs a;
    a.value = v;
    return a;
}

const std::uint8_t kTime[7] = {0x20, 0x26, 0x12, 0x22, 0x18, 0x30, 0x05};
const std::uint8_t kEntry[4] = {0x12, 0x34, 0x56, 0x78};

CommandArgs bytes(const std::uint8_t* b, std::uint32_t count = 0) {
    CommandArgs a = value(count);
    a.bytes = b;
    return a;
}

CommandArgs date(std::uint8_t y, std::uint8_t m, std::uint8_t d) {
    CommandArgs a;
    a.year = y;
    a.month = m;
    a.day = d;
    return a;
}

struct PayloadCase {
    const char* what;
    CommandId id;
    CommandArgs args;
    Bytes expected;
};

class Payload : public testing::TestWithParam<PayloadCase> {};

TEST_P(Payload, BuiltAsTheControllerExpects) {
    EXPECT_EQ(payload_of(GetParam().id, GetParam().args), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Payload,
    testing::Values(
        PayloadCase{"counters", CommandId::GetRcdTotalNum, {}, {}},
        PayloadCase{"record 0x1234", CommandId::GetRcdByIndex, value(0x1234), {0x00, 0x12, 0x34}},
        PayloadCase{
            "index keeps 16 bits", CommandId::GetRcdByIndex, value(0x12345), {0x00, 0x23, 0x45}},
        PayloadCase{"delete by index is five bytes",
                    CommandId::DelRcdByIndex,
                    value(0x1234),
                    {0x00, 0x12, 0x34, 0x00, 0x00}},
        PayloadCase{"delete all", CommandId::DelAllRcd, {}, {0x00, 0x00, 0x00}},
        PayloadCase{"list of none", CommandId::AddList, bytes(kEntry, 0), {}},
        PayloadCase{
            "list of one", CommandId::AddList, bytes(kEntry, 1), {0x01, 0x12, 0x34, 0x56, 0x78}},
        PayloadCase{"list count keeps 8 bits",
                    CommandId::AddList,
                    bytes(kEntry, 0x101),
                    {0x01, 0x12, 0x34, 0x56, 0x78}},
        PayloadCase{"time",
                    CommandId::SetTime,
                    bytes(kTime),
                    {0x00, 0x20, 0x26, 0x12, 0x22, 0x18, 0x30, 0x05}},
        PayloadCase{"clear list", CommandId::ClearUpList, {}, {0x00, 0x00, 0x00}},
        PayloadCase{"erase flash", CommandId::DelAllFlash, {}, {0x00, 0x00, 0x00}},
        PayloadCase{"de-init", CommandId::SysDeInit, {}, {0x00, 0x00, 0x00}},
        PayloadCase{"4B value", CommandId::Cmd4B, value(0x1A7), {0x00, 0xA7}},
        PayloadCase{"48 flag 1", CommandId::Cmd48, value(1), {0x00, 0x01}},
        PayloadCase{"48 flag compared whole", CommandId::Cmd48, value(0x101), {0x00, 0x00}},
        PayloadCase{"44 flag 8-bit", CommandId::Cmd44, value(0x101), {0x00, 0x01}},
        PayloadCase{"44 flag other than 1", CommandId::Cmd44, value(2), {0x00, 0x00}},
        PayloadCase{"rate", CommandId::CmdSetRate, value(9), {0x00, 0x09}},
        PayloadCase{
            "date 99/12/31", CommandId::CmdSetDate, date(99, 12, 31), {0x00, 0x63, 0x0C, 0x1F}},
        PayloadCase{"47 word", CommandId::Cmd47, value(0xABCD), {0x00, 0xAB, 0xCD}},
        PayloadCase{"E8 mode 2", CommandId::CmdE8, value(2), {0x00, 0x02}},
        PayloadCase{"E8 mode 7", CommandId::CmdE8, value(7), {0x00, 0x00}},
        PayloadCase{"E8 mode 0x103", CommandId::CmdE8, value(0x103), {0x00, 0x03}},
        PayloadCase{"F7", CommandId::CmdF7, {}, {0x00}},
        PayloadCase{"F1", CommandId::CmdF1, {}, {}},
        PayloadCase{"E0 flag 1", CommandId::CmdE0, value(1), {0x00, 0x01}},
        PayloadCase{"E0 flag 5", CommandId::CmdE0, value(5), {0x00, 0x00}}),
    test_support::NameFromWhat{});

TEST(Payload, FiftyEntriesAreNumberedFromOne) {
    std::uint8_t entries[50 * 4];
    for (int i = 0; i < 200; ++i) {
        entries[i] = static_cast<std::uint8_t>(i);
    }
    const Bytes p = payload_of(CommandId::CmdDelList, bytes(entries, 50));
    ASSERT_EQ(p.size(), 250U);
    for (std::size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(p[5 * i], i + 1);
        EXPECT_EQ(Bytes(p.begin() + 5 * i + 1, p.begin() + 5 * i + 5),
                  Bytes(entries + 4 * i, entries + 4 * i + 4));
    }
}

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
