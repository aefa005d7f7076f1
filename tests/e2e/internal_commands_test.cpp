// The commands the library carries but does not export, linked in, against the simulated
// controller: their frames on the line and what they make of the replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "controller/internal_commands.h"
#include "sim/controller/test_controller.h"
#include "tests/e2e/wire.h"
#include "tests/support/param_name.h"

namespace {

using e2e::Bytes;
using e2e::request_frame;
using e2e::requests;
using namespace ventrix;

constexpr int kAddr = 1;

struct WireCase {
    const char* what;
    std::function<int(int port)> call;
    std::uint8_t command;
    Bytes payload;
};

class InternalCommandWire : public testing::TestWithParam<WireCase> {
  protected:
    sim::TestController sim_{7};
};

TEST_P(InternalCommandWire, SendsItsPayloadAndSucceedsOnTheReply) {
    EXPECT_EQ(GetParam().call(sim_.port()), 1);
    EXPECT_EQ(requests(sim_.controller()),
              std::vector<Bytes>{request_frame(kAddr, GetParam().command, GetParam().payload)});
}

const unsigned char kEntries[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

INSTANTIATE_TEST_SUITE_P(
    Table, InternalCommandWire,
    testing::Values(
        WireCase{"4B", [](int p) { return Cmd4B(p, kAddr, 0x17); }, 0x4B, {0x00, 0x17}},
        WireCase{"48 flag 1", [](int p) { return Cmd48(p, kAddr, 1); }, 0x48, {0x00, 0x01}},
        WireCase{"48 flag 0x101", [](int p) { return Cmd48(p, kAddr, 0x101); }, 0x48, {0x00, 0x00}},
        WireCase{"44", [](int p) { return Cmd44(p, kAddr, 1); }, 0x44, {0x00, 0x01}},
        WireCase{"rate", [](int p) { return CmdSetRate(p, kAddr, 3); }, 0x4C, {0x00, 0x03}},
        WireCase{"delete two entries",
                 [](int p) { return CmdDelList(p, kAddr, kEntries, 2); },
                 0x52,
                 {0x01, 0x12, 0x34, 0x56, 0x78, 0x02, 0x9A, 0xBC, 0xDE, 0xF0}},
        WireCase{"F1", [](int p) { return CmdF1(p, kAddr); }, 0xF1, {}},
        WireCase{"date 99/12/31",
                 [](int p) { return CmdSetDate(p, kAddr, 99, 12, 31); },
                 0x46,
                 {0x00, 0x63, 0x0C, 0x1F}},
        WireCase{"47", [](int p) { return Cmd47(p, kAddr, 0xABCD); }, 0x47, {0x00, 0xAB, 0xCD}},
        WireCase{"53", [](int p) { return Cmd53(p, kAddr, 1); }, 0x53, {0x00, 0x01}},
        WireCase{"56", [](int p) { return Cmd56(p, kAddr, 0x56); }, 0x56, {0x00, 0x56}},
        WireCase{"57", [](int p) { return Cmd57(p, kAddr, 0x57); }, 0x57, {0x00, 0x57}},
        WireCase{"E8 mode 3", [](int p) { return CmdE8(p, kAddr, 3); }, 0xE8, {0x00, 0x03}},
        WireCase{"E8 mode 7", [](int p) { return CmdE8(p, kAddr, 7); }, 0xE8, {0x00, 0x00}},
        WireCase{"F7", [](int p) { return CmdF7(p, kAddr); }, 0xF7, {0x00}}),
    test_support::NameFromWhat{});

class InternalCommands : public testing::Test {
  protected:
    sim::TestController sim_{7};
};

TEST_F(InternalCommands, ClockReplyDropsItsFirstByte) {
    unsigned char clock[7] = {};
    ASSERT_EQ(Cmd34(sim_.port(), kAddr, clock), 1);
    const auto model_clock = sim_->model().clock();
    EXPECT_TRUE(std::equal(clock, clock + 7, model_clock.begin()));
    EXPECT_EQ(requests(sim_.controller()), std::vector<Bytes>{request_frame(kAddr, 0x34, {})});
}

TEST_F(InternalCommands, StatusBlockIsHandedOnWhole) {
    ASSERT_EQ(CmdSetDate(sim_.port(), kAddr, 26, 12, 22), 1);
    unsigned char block[22] = {};
    ASSERT_EQ(Cmd35(sim_.port(), kAddr, block), 1);
    const auto replies = e2e::frames(sim_.controller(), sim::Direction::Reply);
    ASSERT_EQ(replies.size(), 2U);
    EXPECT_TRUE(std::equal(block, block + 22, replies[1].begin() + kPayloadOffset));
    namespace sb = sim::status_block;
    EXPECT_EQ(Bytes(block + sb::kDate, block + sb::kDate + 3), (Bytes{26, 12, 22}));
}

TEST_F(InternalCommands, WriteOnlyCommandGoesToAddressZeroAndReadsNothing) {
    // Nobody answers address 0x00: the call still succeeds once its frame is written.
    EXPECT_EQ(CmdE0(sim_.port(), 1), 1);
    ASSERT_TRUE(sim_->wait_for_request(0xE0, std::chrono::seconds(2)));
    EXPECT_EQ(requests(sim_.controller()),
              (std::vector<Bytes>{
                  {0x96, 0x34, 0x55, 0x22, 0x00, 0xFF, 0xE0, 0x02, 0x00, 0x01, 0x01, 0x02, 0x83}}));
    EXPECT_TRUE(e2e::frames(sim_.controller(), sim::Direction::Reply).empty());
}

}  // namespace
