// The records and the store: what the library reads and deletes follows what the controller
// holds, and a request for another address goes out with that address.
#include <gtest/gtest.h>

#include "tests/support/controller_scenarios.h"

namespace controller_test {
namespace {

TEST(ControllerStore, RecordsReadAndDeletedFollowTheControllersStore) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(counters(*b).first, kSeededRecords);
    const Record last = record_at(*b, kSeededRecords - 1);
    Record recent{};
    recent.fill(kUntouchedByte);
    const ControllerExchange e = b->run(
        [&](int port) { return b->calls.call<C::GetRecentRcd>(port, kAddress, recent.data()); });
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(recent, last);

    const Record third = record_at(*b, 3);
    EXPECT_NE(record_at(*b, 2), third);
    const ControllerExchange deleted =
        b->run([&](int port) { return b->calls.call<C::DelRcdByIndex>(port, kAddress, 2); });
    ASSERT_EQ(deleted.result, 1);
    expect_clean(deleted);
    EXPECT_EQ(counters(*b).first, kSeededRecords - 1);
    EXPECT_EQ(record_at(*b, 2), third);  // the later records moved up

    ASSERT_EQ(b->run([&](int port) { return b->calls.call<C::DelAllRcd>(port, kAddress); }).result,
              1);
    EXPECT_EQ(counters(*b).first, 0U);
}

// The simulator answers address 01 only: a frame for 42 goes out as it is and meets silence.
TEST(ControllerStore, TheAddressGoesIntoTheFrame) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    const ControllerExchange e =
        b->run([&](int port) { return b->calls.call<C::DelAllRcd>(port, 0x142); });  // low 8 bits
    EXPECT_EQ(e.result, 0);
    ASSERT_EQ(e.requests.size(), 1U);
    EXPECT_EQ(hex(e.requests[0]), "96 34 55 22 42 FF 38 03 00 00 00 00 00 83");
    EXPECT_TRUE(e.replies.empty());
    expect_clean(e);
}

}  // namespace
}  // namespace controller_test
