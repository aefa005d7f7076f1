// The shipped native Ventrix library against the simulated controller on a pseudo-terminal:
// the frame each export puts on the line, and what it makes of the reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>

#include "tests/e2e/ventrix_api.h"
#include "tests/e2e/wire.h"
#include "tests/support/param_name.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_controller.h"

namespace {

using e2e::Bytes;
using e2e::request_frame;
using e2e::requests;
using e2e::ventrix;

// Each test calls exports through ventrix() on a port served by a simulated controller, then
// checks three things: the return value (1 for success, 0 for failure), the model's state, and the
// request bytes logged on the line. Most expected frames come from request_frame, while a few are
// spelled out byte by byte so that the check does not lean on that helper. The later tests cover a
// port that cannot be opened, the route from host to simulator, and the address byte.
constexpr int kAddr = 1;

class VentrixExports : public testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so the request log starts empty and whole-log
    // comparisons hold. The simulator serves port 7.
    test_support::TestController sim_{7};
    // Returns a copy, so every call is a snapshot; call it again after an export to see its
    // effect.
    sim::ControllerModel model() { return sim_->model(); }
};

TEST_F(VentrixExports, CountersAreDecodedBigEndianFromTheReply) {
    unsigned first = 0, second = 0, third = 0;
    // Changes the model before the call, so the reply has to reflect the store as it is now.
    sim_->with_model(
        [](sim::ControllerModel& m) { m.add_record(sim::ControllerModel::make_record(9)); });
    ASSERT_EQ(ventrix().total(sim_.port(), kAddr, &first, &second, &third), 1);
    EXPECT_EQ(requests(sim_.controller()), std::vector<Bytes>{request_frame(kAddr, 0x36, {})});
    EXPECT_EQ(first, model().records().size());
    EXPECT_EQ(second, model().fee_total());
    EXPECT_EQ(third, model().list().size());
}

TEST_F(VentrixExports, RecordsComeAsTheControllerStoresThem) {
    unsigned char record[14] = {};
    // The index travels as three payload bytes, high byte first: 3 becomes 00 00 03. The request
    // for the latest record has no payload.
    ASSERT_EQ(ventrix().by_index(sim_.port(), kAddr, 3, record), 1);
    EXPECT_TRUE(std::equal(record, record + 14, model().records().at(3).begin()));
    ASSERT_EQ(ventrix().recent(sim_.port(), kAddr, record), 1);
    EXPECT_TRUE(std::equal(record, record + 14, model().records().back().begin()));
    EXPECT_EQ(requests(sim_.controller()),
              (std::vector<Bytes>{request_frame(kAddr, 0x32, {0x00, 0x00, 0x03}),
                                  request_frame(kAddr, 0x33, {})}));
}

// Index 0x1234 gives the payload 00 12 34. Its XOR is 0x26, the first check byte; its sum 0x46
// plus 0x26 gives 0x6C, the second. The call's result is ignored because only the request matters
// here.
TEST_F(VentrixExports, RecordByIndexSendsTheWorkedFrame) {
    unsigned char record[14];
    ventrix().by_index(sim_.port(), kAddr, 0x1234, record);
    EXPECT_EQ(requests(sim_.controller()).at(0), (Bytes{0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x32,
                                                        0x03, 0x00, 0x12, 0x34, 0x26, 0x6C, 0x83}));
}

TEST_F(VentrixExports, DeletingChangesTheStore) {
    // Taken before the call, so the expected store is the old one minus its third record, with the
    // order of the others kept.
    const auto before = model().records();
    ASSERT_EQ(ventrix().delete_index(sim_.port(), kAddr, 2), 1);
    auto expected = before;
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(model().records(), expected);
    ASSERT_EQ(ventrix().delete_all(sim_.port(), kAddr), 1);
    EXPECT_TRUE(model().records().empty());
    EXPECT_EQ(requests(sim_.controller()),
              (std::vector<Bytes>{request_frame(kAddr, 0x4A, {0x00, 0x00, 0x02, 0x00, 0x00}),
                                  {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x38, 0x03, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x83}}));
}

// Entries 00 00 00 01, 00 00 00 02, ... so each is easy to find in the model's list.
Bytes numbered_entries(int count) {
    Bytes out;
    for (int i = 1; i <= count; ++i) {
        out.insert(out.end(), {0x00, 0x00, 0x00, static_cast<std::uint8_t>(i)});
    }
    return out;
}

// Builds the expected download payload: five bytes per entry, a position counted from 1 and then
// the four entry bytes. Two numbered entries give 01 00 00 00 01 02 00 00 00 02. The entries must
// hold at least 4 * count bytes.
Bytes list_payload(const Bytes& entries, int count) {
    Bytes out;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(i + 1));
        const auto entry = entries.begin() + std::ptrdiff_t{4} * i;
        out.insert(out.end(), entry, entry + 4);
    }
    return out;
}

struct ListCase {
    const char* what;
    int count;  // as passed
    int sent;   // entries that go on the line
};

class ListDownload : public VentrixExports, public testing::WithParamInterface<ListCase> {};

TEST_P(ListDownload, SendsEachEntryBehindItsPosition) {
    // 64 entries cover the 50 that may be sent, even when the count passed is 0x132 (306): only
    // its low byte 0x32, which is 50, counts.
    const Bytes entries = numbered_entries(64);
    ASSERT_EQ(ventrix().add_list(sim_.port(), kAddr, entries.data(), GetParam().count), 1);
    EXPECT_EQ(
        requests(sim_.controller()),
        std::vector<Bytes>{request_frame(kAddr, 0x51, list_payload(entries, GetParam().sent))});
    EXPECT_EQ(model().list().size(), static_cast<std::size_t>(GetParam().sent));
}

INSTANTIATE_TEST_SUITE_P(Table, ListDownload,
                         testing::Values(ListCase{"none", 0, 0}, ListCase{"one", 1, 1},
                                         ListCase{"fifty", 50, 50},
                                         ListCase{"0x132 is fifty", 0x132, 50}),
                         test_support::NameFromWhat{});

// The payload is 01 12 34 56 78, position first. Its XOR is 0x09; its sum 0x115 plus 0x09 is
// 0x11E, cut to the low byte 0x1E.
TEST_F(VentrixExports, OneEntryCarriesTheWorkedCheckBytes) {
    const Bytes entry{0x12, 0x34, 0x56, 0x78};
    ASSERT_EQ(ventrix().add_list(sim_.port(), kAddr, entry.data(), 1), 1);
    EXPECT_EQ(requests(sim_.controller()).at(0),
              (Bytes{0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x51, 0x05, 0x01, 0x12, 0x34, 0x56, 0x78,
                     0x09, 0x1E, 0x83}));
}

TEST_F(VentrixExports, TooLongAListIsRefusedBeforeTheLine) {
    const Bytes entries = numbered_entries(64);
    test_support::StderrCapture err;
    EXPECT_EQ(ventrix().add_list(sim_.port(), kAddr, entries.data(), 51), 0);
    // The low byte of 0x133 is 0x33, or 51, so this is refused just like the plain 51 above.
    EXPECT_EQ(ventrix().add_list(sim_.port(), kAddr, entries.data(), 0x133), 0);
    EXPECT_EQ(err.text(),
              "错误信息: 名单过长，每次最多下载50个名单!\n"
              "错误信息: 名单过长，每次最多下载50个名单!\n");
    EXPECT_TRUE(requests(sim_.controller()).empty());
}

TEST_F(VentrixExports, ClockListAndMaintenanceCommandsTakeEffect) {
    const Bytes time{26, 12, 22, 18, 30, 5, 2};
    const Bytes entries = numbered_entries(3);
    ASSERT_EQ(ventrix().set_time(sim_.port(), kAddr, time.data()), 1);
    EXPECT_TRUE(std::equal(time.begin(), time.end(), model().clock().begin()));
    // Fills the list first, so that finding it empty after clear_list proves something.
    ASSERT_EQ(ventrix().add_list(sim_.port(), kAddr, entries.data(), 3), 1);
    ASSERT_EQ(ventrix().clear_list(sim_.port(), kAddr), 1);
    EXPECT_TRUE(model().list().empty());
    ASSERT_EQ(ventrix().erase_flash(sim_.port(), kAddr), 1);
    EXPECT_TRUE(model().records().empty());
    ASSERT_EQ(ventrix().deinit(sim_.port(), kAddr), 1);
    EXPECT_FALSE(model().settings().initialised);

    const auto sent = requests(sim_.controller());
    // Stops here on a wrong count, since the indexing below would otherwise run past the end.
    ASSERT_EQ(sent.size(), 5U);
    EXPECT_EQ(sent[0], request_frame(kAddr, 0x43, {0x00, 26, 12, 22, 18, 30, 5, 2}));
    // sent[1] is the list download, whose bytes ListDownload checks; here it is only counted.
    EXPECT_EQ(sent[2], request_frame(kAddr, 0x54, {0x00, 0x00, 0x00}));
    EXPECT_EQ(sent[3], request_frame(kAddr, 0x49, {0x00, 0x00, 0x00}));
    EXPECT_EQ(sent[4], request_frame(kAddr, 0xF2, {0x00, 0x00, 0x00}));
}

TEST_F(VentrixExports, AnAbsentPortShowsTheOpenMessage) {
    test_support::StderrCapture err;
    // The fixture serves port 7 only, so port 8 has nothing behind it and the open fails.
    EXPECT_EQ(ventrix().delete_all(sim_.port() + 1, kAddr), 0);
    EXPECT_EQ(err.text(), "错误信息: 打开串口失败!\n");
}

// The host really goes through the reach asked for: on a linked pair the simulator serves
// one end as a device and COM7 is the other.
TEST_F(VentrixExports, TheHostReachesTheSimulatorAsAsked) {
    const std::string served = sim_->slave_path();
    if (test_support::TestController::mapped()) {
        // No device under the port's name: the map alone leads the host to the listener.
        EXPECT_FALSE(std::filesystem::exists(sim_.device_path()));
        const char* map = std::getenv("VENTRIX_PORTS");
        ASSERT_NE(map, nullptr);
        const std::string prefix = "COM" + std::to_string(sim_.port()) + "=";
        // rfind from position 0 tests only the start of the string, so this asks for a map
        // beginning with "COM7=".
        EXPECT_EQ(std::string(map).rfind(prefix, 0), 0U) << map;
        if (const std::string scheme = test_support::TestController::network_wanted();
            !scheme.empty()) {
            // With a network scheme the whole map must be this one entry, leading to the path the
            // simulator reports.
            EXPECT_EQ(std::string(map), prefix + served);
        }
        return;
    }
    const std::string host = std::filesystem::read_symlink(sim_.device_path());
    if (test_support::TestController::linked_pair_wanted()) {
        EXPECT_EQ(served, sim_.dir() + "/sim-end");
        // Both ends are links; different targets show that host and simulator hold opposite ends
        // of the pair and not the same device.
        EXPECT_NE(std::filesystem::read_symlink(served), host);
    } else {
        EXPECT_EQ(served, host);
    }
}

TEST_F(VentrixExports, TheAddressGoesIntoEveryFrame) {
    sim::PtyOptions options;
    options.address.address = 0x42;
    // A second simulator on its own port, answering to address 0x42, runs beside the fixture's.
    test_support::TestController other(9, options);
    // 0x142 & 0xFF is 0x42, so the call succeeds and the frame carries 0x42.
    ASSERT_EQ(ventrix().delete_all(other.port(), 0x142), 1);  // low 8 bits
    EXPECT_EQ(requests(other.controller()).at(0), request_frame(0x42, 0x38, {0x00, 0x00, 0x00}));
}

}  // namespace
