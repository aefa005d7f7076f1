// A reply that comes after the read budget, through a device server that keeps what its line
// received while no client was connected and hands it to the next connection: the next call's
// connect drops it, as the serial port's open purges the driver. Each case asks for record 1
// with its reply made late, pauses, then asks for record 2.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/controller_scenarios.h"

namespace controller_test {
namespace {

// The reply to record 1 leaves 600 ms after the call gave up on it (its read budget).
constexpr int kLateByMs = 600;

struct Asked {
    Record first;
    Record second;
    int result;
    Record got;
};

Asked record_2_after_a_late_record_1(ControllerBinding& b, std::chrono::milliseconds pause) {
    Asked a{record_at(b, 1), record_at(b, 2), -1, {}};
    EXPECT_NE(a.first, a.second);
    const auto late_by = binding_read_budget().count() + kLateByMs;
    EXPECT_TRUE(b.control("fault-once slow:" + std::to_string(late_by)));
    Record late{};
    EXPECT_EQ(b.calls.call<C::GetRcdByIndex>(b.port(), kAddress, 1, late.data()), 0);
    std::this_thread::sleep_for(pause);
    a.got.fill(kUntouchedByte);
    a.result = b.calls.call<C::GetRcdByIndex>(b.port(), kAddress, 2, a.got.data());
    return a;
}

class ControllerStaleReply : public testing::TestWithParam<int> {};

// After a pause the late reply has reached the device server, which hands it on at the
// connect: dropped there, so the call gets its own record (or fails), never record 1.
TEST_P(ControllerStaleReply, AfterAPauseTheNextCallGetsItsOwnRecordNeverTheEarlierOne) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    const Asked a = record_2_after_a_late_record_1(*b, std::chrono::milliseconds(GetParam()));
    EXPECT_NE(a.got, a.first) << "record 2 was asked for, record 1 came back";
    if (a.result == 1) {
        EXPECT_EQ(a.got, a.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Pause, ControllerStaleReply, testing::Values(1000, 3000),
                         [](const testing::TestParamInfo<int>& p) {
                             return std::to_string(p.param) + "ms";
                         });

// With no pause the late reply leaves the controller while the next call reads, after its
// request went out: nothing tells it from that call's answer, on a mapped port as on a serial
// line, and it is taken (the README's advice: pause a second after a failed call).
TEST(ControllerStaleReply, WithNoPauseTheReplyAfterTheRequestIsTakenAsOnASerialLine) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    const Asked a = record_2_after_a_late_record_1(*b, std::chrono::milliseconds(0));
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.got, a.first);
}

}  // namespace
}  // namespace controller_test
