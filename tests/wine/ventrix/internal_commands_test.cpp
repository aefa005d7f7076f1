// The commands the library carries but does not export, under Wine against the controller
// simulator on COM13. They are linked here from the static core (the DLL's export table stays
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
#include "tests/support/param_name.h"
#include "tests/wine/common/port_watch.h"
#include "tests/wine/ventrix/exchange_probe.h"

namespace {

using platform::MessageId;
using wine_test::Bytes;
using wine_test::Exchange;
using wine_test::hex;
using wine_test::payload_of;
using wine_test::request_frame;
namespace v = ventrix;

constexpr int kAddress = 1;

std::vector<MessageId>& shown() {
    static std::vector<MessageId> ids;
    return ids;
}

const wine_test::SimLink& sim() {
    static const std::optional<wine_test::SimLink> link = wine_test::SimLink::from_environment();
    return *link;
}

class InternalCommands : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        watched_ = wine_test::watch_handles(GetModuleHandleA(nullptr));
        platform::set_message_sink([](MessageId id) { shown().push_back(id); });
    }
    static void TearDownTestSuite() { platform::set_message_sink(nullptr); }

    void SetUp() override {
        ASSERT_TRUE(watched_) << "could not patch this program's CreateFileA and CloseHandle";
        ASSERT_TRUE(wine_test::SimLink::from_environment())
            << "VENTRIX_SIM_PORT, VENTRIX_SIM_CONTROL and VENTRIX_SIM_LOG must be set";
        ASSERT_TRUE(sim().control("reset"));
        shown().clear();
    }

    static Exchange exchange(const std::function<int(int port)>& call, bool on_the_wire = true) {
        return wine_test::run_exchange(sim(), call, on_the_wire);
    }

    static bool watched_;
};

bool InternalCommands::watched_ = false;

const unsigned char kOneEntry[] = {0x12, 0x34, 0x56, 0x78};
const std::array<unsigned char, 51 * 4> kEntries = [] {
    std::array<unsigned char, 51 * 4> e{};
    for (std::size_t i = 0; i < e.size(); ++i) {
        e[i] = static_cast<unsigned char>(i * 7);
    }
    return e;
}();

Bytes entries_payload(std::size_t count) {
    Bytes p;
    for (std::size_t i = 0; i < count; ++i) {
        p.push_back(static_cast<std::uint8_t>(i + 1));
        p.insert(p.end(), kEntries.begin() + static_cast<std::ptrdiff_t>(4 * i),
                 kEntries.begin() + static_cast<std::ptrdiff_t>(4 * i + 4));
    }
    return p;
}

// --- commands that exchange a frame ---------------------------------------------------------

struct CommandCase {
    const char* what;
    std::function<int(int port)> call;
    Bytes request;
    std::size_t reply_length;
};

const std::vector<CommandCase> kCommandCases{
    {"Cmd4B 0x1A5 sends 00 A5", [](int p) { return v::Cmd4B(p, kAddress, 0x1A5); },
     request_frame(kAddress, 0x4B, {0x00, 0xA5}), 1},
    {"Cmd48 flag 0x101 sends 00 00", [](int p) { return v::Cmd48(p, kAddress, 0x101); },
     request_frame(kAddress, 0x48, {0x00, 0x00}), 2},
    {"Cmd48 flag 1 sends 00 01", [](int p) { return v::Cmd48(p, kAddress, 1); },
     request_frame(kAddress, 0x48, {0x00, 0x01}), 2},
    {"Cmd44 flag 0x101 sends 00 01", [](int p) { return v::Cmd44(p, kAddress, 0x101); },
     request_frame(kAddress, 0x44, {0x00, 0x01}), 1},
    {"CmdSetRate 5", [](int p) { return v::CmdSetRate(p, kAddress, 5); },
     request_frame(kAddress, 0x4C, {0x00, 0x05}), 1},
    {"CmdDelList 1 entry",
     [](int p) { return v::CmdDelList(p, kAddress, kOneEntry, 1); },
     {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x52, 0x05, 0x01, 0x12, 0x34, 0x56, 0x78, 0x09, 0x1E,
      0x83},
     1},
    {"CmdDelList 50 entries", [](int p) { return v::CmdDelList(p, kAddress, kEntries.data(), 50); },
     request_frame(kAddress, 0x52, entries_payload(50)), 1},
    {"CmdF1", [](int p) { return v::CmdF1(p, kAddress); }, request_frame(kAddress, 0xF1, {}), 1},
    {"CmdSetDate 99 12 31 sends 00 63 0C 1F",
     [](int p) { return v::CmdSetDate(p, kAddress, 99, 12, 31); },
     request_frame(kAddress, 0x46, {0x00, 0x63, 0x0C, 0x1F}), 1},
    {"CmdSetDate 31 February passes", [](int p) { return v::CmdSetDate(p, kAddress, 0, 2, 31); },
     request_frame(kAddress, 0x46, {0x00, 0x00, 0x02, 0x1F}), 1},
    {"Cmd47 0xABCD sends 00 AB CD", [](int p) { return v::Cmd47(p, kAddress, 0xABCD); },
     request_frame(kAddress, 0x47, {0x00, 0xAB, 0xCD}), 1},
    {"Cmd53 flag 1", [](int p) { return v::Cmd53(p, kAddress, 1); },
     request_frame(kAddress, 0x53, {0x00, 0x01}), 1},
    {"Cmd56 0x11", [](int p) { return v::Cmd56(p, kAddress, 0x11); },
     request_frame(kAddress, 0x56, {0x00, 0x11}), 1},
    {"Cmd57 0x13", [](int p) { return v::Cmd57(p, kAddress, 0x13); },
     request_frame(kAddress, 0x57, {0x00, 0x13}), 1},
    {"CmdE8 mode 7 sends 00 00", [](int p) { return v::CmdE8(p, kAddress, 7); },
     request_frame(kAddress, 0xE8, {0x00, 0x00}), 1},
    {"CmdE8 mode 3 sends 00 03", [](int p) { return v::CmdE8(p, kAddress, 3); },
     request_frame(kAddress, 0xE8, {0x00, 0x03}), 1},
    {"CmdF7 sends 00", [](int p) { return v::CmdF7(p, kAddress); },
     request_frame(kAddress, 0xF7, {0x00}), 1},
};

class ExchangedCommands : public InternalCommands,
                          public testing::WithParamInterface<CommandCase> {};

TEST_P(ExchangedCommands, SendTheirFrameAndSucceedOnTheReply) {
    const CommandCase& c = GetParam();
    const Exchange e = exchange(c.call);
    EXPECT_EQ(e.result, 1);
    ASSERT_EQ(e.requests.size(), 1U);
    EXPECT_EQ(hex(e.requests[0]), hex(c.request));
    ASSERT_EQ(e.replies.size(), 1U);
    EXPECT_EQ(e.replies[0].size(), c.reply_length + 11) << hex(e.replies[0]);
    wine_test::expect_opened_and_closed(e, sim().port());
    EXPECT_TRUE(shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Wine, ExchangedCommands, testing::ValuesIn(kCommandCases),
                         test_support::NameFromWhat{});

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
        shown().clear();
        const Exchange refused = exchange(c.call, false);
        EXPECT_EQ(refused.result, 0);
        EXPECT_EQ(shown(), std::vector<MessageId>{c.message});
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

// --- the two reads --------------------------------------------------------------------------

TEST_F(InternalCommands, Cmd34HandsOnReplyBytes1To7TheClockJustSet) {
    const unsigned char time[7] = {0x19, 0x0C, 0x1F, 0x17, 0x3B, 0x11, 0x13};
    ASSERT_EQ(Pelmora_SetTime(sim().port(), kAddress, time), 1);
    std::array<unsigned char, 8> out{};
    out.fill(0xEE);
    const Exchange e = exchange([&out](int p) { return v::Cmd34(p, kAddress, out.data()); });
    ASSERT_EQ(e.result, 1);
    ASSERT_EQ(e.requests.size(), 1U);
    EXPECT_EQ(hex(e.requests[0]), hex(request_frame(kAddress, 0x34, {})));
    ASSERT_EQ(e.replies.size(), 1U);
    const Bytes reply = payload_of(e.replies[0], 8);
    ASSERT_EQ(reply.size(), 8U) << hex(e.replies[0]);
    EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + 7)), hex(Bytes(reply.begin() + 1, reply.end())));
    EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + 7)), hex(Bytes(time, time + 7)));
    EXPECT_EQ(out[7], 0xEE) << "wrote past the seven bytes";
}

TEST_F(InternalCommands, Cmd35HandsOnAll22ReplyBytes) {
    std::array<unsigned char, 23> out{};
    out.fill(0xEE);
    const Exchange e = exchange([&out](int p) { return v::Cmd35(p, kAddress, out.data()); });
    ASSERT_EQ(e.result, 1);
    ASSERT_EQ(e.requests.size(), 1U);
    EXPECT_EQ(hex(e.requests[0]), hex(request_frame(kAddress, 0x35, {})));
    ASSERT_EQ(e.replies.size(), 1U);
    const Bytes reply = payload_of(e.replies[0], 22);
    ASSERT_EQ(reply.size(), 22U) << hex(e.replies[0]);
    EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + 22)), hex(reply));
    EXPECT_EQ(out[22], 0xEE) << "wrote past the 22 bytes";
}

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
