// The commands the library carries but does not export, linked in, against the simulated
// controller: what the wire scenarios (tests/support/controller_wire.h) leave out.
#include <gtest/gtest.h>

#include <algorithm>

#include "controller/frame.h"
#include "controller/internal_commands.h"
#include "tests/e2e/wire.h"
#include "tests/support/test_controller.h"

namespace {

using e2e::Bytes;
using e2e::requests;
using namespace ventrix;

constexpr int kAddr = 1;

class InternalCommands : public testing::Test {
  protected:
    test_support::TestController sim_{7};
};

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
