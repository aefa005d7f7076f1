// Lists, the clock and maintenance: each entry goes out behind its position, and clearing and
// erasing reach the controller's store.
#include <gtest/gtest.h>

#include "tests/support/controller_scenarios.h"
#include "tests/support/param_name.h"

namespace controller_test {
namespace {

// Downloads lists of several lengths, compares the frame sent with one the test builds itself, and
// reads the controller's counters to see that the entries were stored. A second test follows the
// counters through adding, clearing and erasing on one binding, so each step there depends on the
// one before.
struct ListCase {
    const char* what;
    int count;         // as passed
    // Differs from count only when count exceeds a byte: 0x132 is 306, and 306 - 256 leaves 50.
    std::size_t sent;  // entries that go on the line
};

class ControllerListDownload : public testing::TestWithParam<ListCase> {};

TEST_P(ControllerListDownload, SendsEachEntryBehindItsPosition) {
    const ListCase& c = GetParam();
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    const ControllerExchange e = b->run([&](int port) {
        return b->calls.call<C::AddList>(port, kAddress, kListEntries.data(), c.count);
    });
    EXPECT_EQ(e.result, 1);
    expect_clean(e);
    ASSERT_EQ(e.requests.size(), 1U);
    EXPECT_EQ(hex(e.requests[0]), hex(request_frame(kAddress, 0x51, list_payload(c.sent))));
    EXPECT_EQ(counters(*b).third, c.sent);  // the controller's third counter: its list size
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerListDownload,
                         testing::Values(ListCase{"none", 0, 0}, ListCase{"one", 1, 1},
                                         ListCase{"fifty", 50, 50},
                                         ListCase{"0x132 is fifty", 0x132, 50}),
                         test_support::NameFromWhat{});

TEST(ControllerLists, ClearingAndErasingReachTheController) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    const auto call = [&b](auto fn) { return b->run([&](int port) { return fn(port); }).result; };
    ASSERT_EQ(call([&](int p) {
                  return b->calls.call<C::AddList>(p, kAddress, kListEntries.data(), 50);
              }),
              1);
    EXPECT_EQ(counters(*b).third, 50U);
    ASSERT_EQ(call([&](int p) { return b->calls.call<C::ClearUpList>(p, kAddress); }), 1);
    EXPECT_EQ(counters(*b).third, 0U);

    ASSERT_EQ(
        call([&](int p) { return b->calls.call<C::AddList>(p, kAddress, kListEntries.data(), 1); }),
        1);
    ASSERT_EQ(call([&](int p) { return b->calls.call<C::DelAllFlash>(p, kAddress); }), 1);
    const Counters erased = counters(*b);
    EXPECT_EQ(erased.first, 0U);
    EXPECT_EQ(erased.third, 0U);
}

}  // namespace
}  // namespace controller_test
