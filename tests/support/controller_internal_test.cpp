// The commands the library carries but does not export, where the binding reaches them: the
// status block, the clock and the initialisation as the controller keeps them, and the
// write-only command.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "sim/controller/controller_model.h"
#include "tests/support/controller_scenarios.h"

namespace controller_test {
namespace {

namespace sb = sim::status_block;
using Block = std::array<unsigned char, 22>;

Block status_block(ControllerBinding& b) {
    Block block{};
    EXPECT_EQ(b.run([&](int port) {
                   return b.calls.call<C::Cmd35>(port, kAddress, block.data());
               }).result,
              1);
    return block;
}

TEST(ControllerInternal, TheStatusBlockCarriesTheDateTheClockAndTheInitialisation) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    const auto call = [&b](auto fn) { return b->run([&](int port) { return fn(port); }).result; };
    ASSERT_EQ(call([&](int p) { return b->calls.call<C::CmdSetDate>(p, kAddress, 26, 12, 22); }),
              1);
    const Block dated = status_block(*b);
    EXPECT_EQ(Bytes(dated.begin() + sb::kDate, dated.begin() + sb::kDate + 3), (Bytes{26, 12, 22}));

    constexpr unsigned char kClock[7] = {26, 12, 22, 18, 30, 5, 2};
    ASSERT_EQ(call([&](int p) { return b->calls.call<C::SetTime>(p, kAddress, kClock); }), 1);
    std::array<unsigned char, 7> clock{};
    ASSERT_EQ(call([&](int p) { return b->calls.call<C::Cmd34>(p, kAddress, clock.data()); }), 1);
    EXPECT_TRUE(std::equal(clock.begin(), clock.end(), kClock));

    ASSERT_EQ(call([&](int p) { return b->calls.call<C::CmdF1>(p, kAddress); }), 1);
    EXPECT_NE(status_block(*b)[sb::kFlags] & sb::kInitialised, 0);
    ASSERT_EQ(call([&](int p) { return b->calls.call<C::SysDeInit>(p, kAddress); }), 1);
    EXPECT_EQ(status_block(*b)[sb::kFlags] & sb::kInitialised, 0);
}

// Nobody answers address 00: the call succeeds once its frame is written, without waiting
// for the read time-out (most of which would show in the time taken).
TEST(ControllerInternal, WriteOnlyCommandGoesToAddressZeroAndReadsNothing) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    const struct {
        int flag;
        const char* frame;
    } cases[] = {
        {1, "96 34 55 22 00 FF E0 02 00 01 01 02 83"},
        {2, "96 34 55 22 00 FF E0 02 00 00 00 00 83"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const ControllerExchange e =
            b->run([&](int port) { return b->calls.call<C::CmdE0>(port, c.flag); },
                   OnTheLine::RequestOnly);
        EXPECT_EQ(e.result, 1);
        EXPECT_LT(e.elapsed, binding_read_budget() * 3 / 4);
        expect_clean(e);
        ASSERT_EQ(e.requests.size(), 1U);
        EXPECT_EQ(hex(e.requests[0]), c.frame);
        EXPECT_TRUE(e.replies.empty());
    }
}

}  // namespace
}  // namespace controller_test
