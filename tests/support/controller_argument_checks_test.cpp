// Argument checks happen before the port is touched: a refused call shows its own message only
// (the first check that fails), opens nothing and sends nothing, and the next frame the
// controller sees is the next call's; an accepted one goes on to the line.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/controller_scenarios.h"
#include "tests/support/param_name.h"

namespace controller_test {
namespace {

using platform::MessageId;
using C = ventrix::CommandId;

// Makes library calls with arguments at and past their limits, and checks whether each is refused
// with one message or sent as one frame. Each row of the table holds a lambda that calls through
// the binding's function table, and the message expected, if any. checks() drops the rows this
// program's binding cannot reach, and the test body takes one of two paths depending on whether a
// message is expected.
struct CheckCase {
    const char* what;
    // Must name the command that call invokes: checks() uses it to decide whether the row can run,
    // and an accepted row compares its code with the frame sent.
    ventrix::CommandId command;
    int (*call)(const ControllerCalls& c, int port);
    std::optional<MessageId> refused;  // nullopt: accepted
};

const CheckCase kChecks[] = {
    {"51 entries", C::AddList,
     [](const ControllerCalls& c, int p) {
         return c.add_list(p, kAddress, kListEntries.data(), 51);
     },
     MessageId::ListDownloadTooLong},
    {"0x133 is 51 in its low 8 bits", C::AddList,
     [](const ControllerCalls& c, int p) {
         // 0x133 is 307, or 256 + 51, so the refusal shows that the limit of 50 applies to the low
         // byte.
         return c.add_list(p, kAddress, kListEntries.data(), 0x133);
     },
     MessageId::ListDownloadTooLong},
    {"255 entries", C::AddList,
     [](const ControllerCalls& c, int p) {
         // Read as a signed byte, 255 would be -1 and slip under an upper limit of 50, so this row
         // pins an unsigned comparison.
         return c.add_list(p, kAddress, kListEntries.data(), 255);
     },
     MessageId::ListDownloadTooLong},
    {"0x132 is 50", C::AddList,
     [](const ControllerCalls& c, int p) {
         // 0x132 is 306, or 256 + 50: the full value is far over the limit, yet the call passes.
         return c.add_list(p, kAddress, kListEntries.data(), 0x132);
     },
     std::nullopt},
    {"50 entries", C::AddList,
     [](const ControllerCalls& c, int p) {
         return c.add_list(p, kAddress, kListEntries.data(), 50);
     },
     std::nullopt},
    {"delete 51 entries", C::CmdDelList,
     [](const ControllerCalls& c, int p) {
         return c.delete_list(p, kAddress, kListEntries.data(), 51);
     },
     MessageId::ListDeleteTooLong},
    {"delete 50 entries", C::CmdDelList,
     [](const ControllerCalls& c, int p) {
         return c.delete_list(p, kAddress, kListEntries.data(), 50);
     },
     std::nullopt},
    {"rate 0", C::CmdSetRate, [](const ControllerCalls& c, int p) { return c.set_rate(p, 1, 0); },
     MessageId::RateZero},
    {"rate 0x100 is 0", C::CmdSetRate,
     [](const ControllerCalls& c, int p) { return c.set_rate(p, 1, 0x100); }, MessageId::RateZero},
    {"rate 1", C::CmdSetRate, [](const ControllerCalls& c, int p) { return c.set_rate(p, 1, 1); },
     std::nullopt},
    {"year first", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.set_date(p, 1, 100, 13, 0); },
     MessageId::YearOutOfRange},
    {"month 13", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.set_date(p, 1, 99, 13, 0); },
     MessageId::MonthOutOfRange},
    {"month 0", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.set_date(p, 1, 0, 0, 1); },
     MessageId::MonthOutOfRange},
    {"day 0", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.set_date(p, 1, 0, 1, 0); },
     MessageId::DayOutOfRange},
    {"day 32", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.set_date(p, 1, 0, 1, 32); },
     MessageId::DayOutOfRange},
    {"31 February passes", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.set_date(p, 1, 26, 2, 31); }, std::nullopt},
};

std::vector<CheckCase> checks() {
    std::vector<CheckCase> out;
    for (const CheckCase& c : kChecks) {
        // The function pointers of internal commands are null where the binding reaches only the
        // export table, so running such a row there would call through null.
        if (ventrix::command_row(c.command).exported || binding_has_internal_commands()) {
            out.push_back(c);
        }
    }
    return out;
}

class ControllerArgumentChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(ControllerArgumentChecks, RefuseBeforeThePortOrGoOnToTheLine) {
    const CheckCase& c = GetParam();
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    if (!c.refused) {
        const ControllerExchange e = b->run([&](int port) { return c.call(b->calls, port); });
        EXPECT_EQ(e.result, 1);
        expect_clean(e);
        ASSERT_EQ(e.requests.size(), 1U);
        // Byte 6, counting from zero, carries the command code; at() throws on a shorter frame
        // instead of reading past its end.
        EXPECT_EQ(e.requests[0].at(6), ventrix::command_row(c.command).code) << hex(e.requests[0]);
        // The steps below dereference refused, which is empty for an accepted row.
        return;
    }
    const ControllerExchange e =
        b->run([&](int port) { return c.call(b->calls, port); }, OnTheLine::Nothing);
    expect_refused_before_the_port(e);
    // Comparing the whole vector also catches a second message: 100, 13, 0 breaks the year, month
    // and day limits, but only the year may be reported.
    EXPECT_EQ(e.messages, std::vector<MessageId>{*c.refused});

    // Runs on the same binding, so a frame left over from the refused call would show up first
    // here. clear_list is an export, so every binding has it.
    const ControllerExchange next =
        b->run([&](int port) { return b->calls.clear_list(port, kAddress); });
    EXPECT_EQ(next.result, 1);
    ASSERT_FALSE(next.requests.empty());
    EXPECT_EQ(hex(next.requests.front()), hex(request_frame(kAddress, 0x54, {0x00, 0x00, 0x00})));
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerArgumentChecks, testing::ValuesIn(checks()),
                         test_support::NameFromWhat{});

}  // namespace
}  // namespace controller_test
