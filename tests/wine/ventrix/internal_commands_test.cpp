// The commands the library carries but does not export, under Wine against the controller
// simulator on COM13: what the wire scenarios (tests/support/controller_wire.h), run here as
// well, leave out. They are linked here from the static core (the DLL's export table stays
// the ten calls), so their messages are taken from the message sink and their port opens and
// closes from this program's own import table.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/internal_commands.h"
#include "controller/ventrix.h"
#include "platform/messages.h"
#include "tests/support/message_capture.h"
#include "tests/wine/common/port_watch.h"
#include "tests/wine/ventrix/exchange_probe.h"

namespace {

using platform::MessageId;
using wine_test::Bytes;
using wine_test::Exchange;
using wine_test::hex;
using wine_test::request_frame;
namespace v = ventrix;

constexpr int kAddress = 1;

const wine_test::SimLink& sim() {
    static const std::optional<wine_test::SimLink> link = wine_test::SimLink::from_environment();
    return *link;
}

class InternalCommands : public testing::Test {
  protected:
    static void SetUpTestSuite() { watched_ = wine_test::watch_handles(GetModuleHandleA(nullptr)); }

    void SetUp() override {
        ASSERT_TRUE(watched_) << "could not patch this program's CreateFileA and CloseHandle";
        ASSERT_TRUE(wine_test::SimLink::from_environment())
            << "VENTRIX_SIM_PORT, VENTRIX_SIM_CONTROL and VENTRIX_SIM_LOG must be set";
        ASSERT_TRUE(sim().control("reset"));
    }

    static Exchange exchange(const std::function<int(int port)>& call, bool on_the_wire = true) {
        return wine_test::run_exchange(sim(), call, on_the_wire);
    }

    test_support::MessageCapture shown_;
    static bool watched_;
};

bool InternalCommands::watched_ = false;

const std::array<unsigned char, 51 * 4> kEntries = [] {
    std::array<unsigned char, 51 * 4> e{};
    for (std::size_t i = 0; i < e.size(); ++i) {
        e[i] = static_cast<unsigned char>(i * 7);
    }
    return e;
}();

// --- the input checks -----------------------------------------------------------------------

TEST_F(InternalCommands, InputChecksRefuseBeforeThePortWithTheFirstMessageOnly) {
    struct Check {
        const char* what;
        std::function<int(int port)> call;
        MessageId message;
    };
    const std::vector<Check> checks{
        {"year 100, month 13, day 0", [](int p) { return v::CmdSetDate(p, kAddress, 100, 13, 0); },
         MessageId::YearOutOfRange},
        {"month 13, day 0", [](int p) { return v::CmdSetDate(p, kAddress, 99, 13, 0); },
         MessageId::MonthOutOfRange},
        {"month 0", [](int p) { return v::CmdSetDate(p, kAddress, 99, 0, 1); },
         MessageId::MonthOutOfRange},
        {"day 0", [](int p) { return v::CmdSetDate(p, kAddress, 99, 12, 0); },
         MessageId::DayOutOfRange},
        {"day 32", [](int p) { return v::CmdSetDate(p, kAddress, 99, 12, 32); },
         MessageId::DayOutOfRange},
        {"rate 0", [](int p) { return v::CmdSetRate(p, kAddress, 0); }, MessageId::RateZero},
        {"delete 51 entries", [](int p) { return v::CmdDelList(p, kAddress, kEntries.data(), 51); },
         MessageId::ListDeleteTooLong},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.what);
        shown_.clear();
        const Exchange refused = exchange(c.call, false);
        EXPECT_EQ(refused.result, 0);
        EXPECT_EQ(shown_.messages(), std::vector<MessageId>{c.message});
        EXPECT_TRUE(refused.port_events.empty()) << "the port was opened";

        // The next frame the controller sees is the next command's.
        const Exchange next = exchange([](int p) { return v::CmdF1(p, kAddress); });
        ASSERT_FALSE(next.requests.empty());
        EXPECT_EQ(hex(next.requests.front()), hex(request_frame(kAddress, 0xF1, {})));
    }
}

// --- the write-only command -----------------------------------------------------------------

TEST_F(InternalCommands, CmdE0WritesToAddress0AndReadsNoReply) {
    const struct {
        int flag;
        Bytes frame;
    } cases[] = {
        {1, {0x96, 0x34, 0x55, 0x22, 0x00, 0xFF, 0xE0, 0x02, 0x00, 0x01, 0x01, 0x02, 0x83}},
        {2, {0x96, 0x34, 0x55, 0x22, 0x00, 0xFF, 0xE0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x83}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const Exchange e = exchange([&c](int p) { return v::CmdE0(p, c.flag); }, false);
        EXPECT_EQ(e.result, 1);
        // Nobody answers; waiting for an answer would take the whole 2 s read time-out.
        EXPECT_LT(e.elapsed, std::chrono::milliseconds(1500));
        wine_test::expect_opened_and_closed(e, sim().port());
        // The call returns before the simulator has read the frame.
        const auto lines = sim().wait_for(e.mark, "req", 1);
        const auto requests = wine_test::frames_of(lines, "req");
        ASSERT_EQ(requests.size(), 1U);
        EXPECT_EQ(hex(requests[0]), hex(c.frame));
        EXPECT_TRUE(wine_test::frames_of(lines, "rep").empty());
    }
}

// --- a bad reply -------------------------------------------------------------------------

TEST_F(InternalCommands, ReadsLeaveTheBufferAloneWhenTheReplyIsBad) {
    for (const bool status_read : {false, true}) {
        SCOPED_TRACE(status_read ? "Cmd35" : "Cmd34");
        ASSERT_TRUE(sim().control("fault-once bad-s"));
        std::array<unsigned char, 22> out{};
        out.fill(0xEE);
        const auto untouched = out;
        const Exchange e = exchange([&](int p) {
            return status_read ? v::Cmd35(p, kAddress, out.data())
                               : v::Cmd34(p, kAddress, out.data());
        });
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(out, untouched);
        wine_test::expect_opened_and_closed(e, sim().port());
    }
}

}  // namespace
