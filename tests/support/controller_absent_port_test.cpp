// A port that does not exist: the call fails with the open message, closes nothing, writes
// nothing to the caller's buffers, and the next call on a real port works.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/support/com_numbers.h"
#include "tests/support/controller_scenarios.h"

namespace controller_test {
namespace {

// Shortens the shared role constant. The value must keep naming a port that nothing serves, or the
// expected open failure would not happen.
constexpr int kAbsent = test_support::com::kAbsent;

TEST(ControllerAbsentPort, ShowsTheOpenMessageClosesNothingAndTheNextCallWorks) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    for (const int port : {kAbsent, INT_MIN, INT_MAX, -99999}) {
        SCOPED_TRACE(port);
        // The lambda ignores the port that run() hands it and calls the loop's port instead.
        // INT_MIN, INT_MAX and -99999 go through the same path as the absent port.
        const ControllerExchange e = b->run(
            [&](int) { return b->calls.call<C::DelAllRcd>(port, kAddress); }, OnTheLine::Nothing);
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(e.messages,
                  std::vector<platform::MessageId>{platform::MessageId::OpenPortFailed});
        EXPECT_TRUE(e.requests.empty());
        // A port number no device can have may be refused without trying to open it.
        EXPECT_TRUE(e.port == PortUse::FailedToOpen || e.port == PortUse::Unwatched ||
                    (port != kAbsent && e.port == PortUse::Untouched))
            << "port use " << static_cast<int>(e.port);
        // Only kAbsent has its device name checked. The search is for a substring, so COM250 may
        // stand behind any prefix or directory.
        if (e.port == PortUse::FailedToOpen && port == kAbsent) {
            EXPECT_NE(e.device.find("COM" + std::to_string(kAbsent)), std::string::npos)
                << e.device;
        }
    }
    // Uses the same binding as the failed calls, but now takes the port run() supplies, so state
    // left behind by a failure would show here.
    const ControllerExchange next =
        b->run([&](int port) { return b->calls.call<C::DelAllRcd>(port, kAddress); });
    EXPECT_EQ(next.result, 1);
    expect_clean(next);
}

TEST(ControllerAbsentPort, FailedCallsLeaveOutputsUntouched) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    Counters c;
    Bytes record(32, kUntouchedByte);
    // Keeps only the result; the messages and port use of these calls are not compared.
    const auto absent = [&](auto call) { return b->run(call, OnTheLine::Nothing).result; };
    EXPECT_EQ(absent([&](int) {
                  return b->calls.call<C::GetRcdTotalNum>(kAbsent, kAddress, &c.first, &c.second,
                                                          &c.third);
              }),
              0);
    EXPECT_EQ(c.first, kUntouched);
    EXPECT_EQ(c.second, kUntouched);
    EXPECT_EQ(c.third, kUntouched);
    EXPECT_EQ(absent([&](int) {
                  return b->calls.call<C::GetRcdByIndex>(kAbsent, kAddress, 5, record.data());
              }),
              0);
    EXPECT_EQ(absent([&](int) {
                  return b->calls.call<C::GetRecentRcd>(kAbsent, kAddress, record.data());
              }),
              0);
    // Both record calls were given this one buffer, so a single comparison of all 32 bytes catches
    // a write by either. Comparing as hex makes a failure readable.
    EXPECT_EQ(hex(record), hex(Bytes(32, kUntouchedByte)));
}

}  // namespace
}  // namespace controller_test
