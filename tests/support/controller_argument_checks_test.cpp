// Argument checks happen before the port is touched: a refused call shows its own message only
// (the first check that fails), opens nothing and sends nothing, and the next frame the
// controller sees is the next call's; an accepted one goes on to the line. Arguments wider than
// what the frame carries are cut to their low bits first, and checked as cut: the one table of
// argument edges, run on every binding.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <vector>

#include "tests/support/controller_scenarios.h"
#include "tests/support/param_name.h"

namespace controller_test {
namespace {

using platform::MessageId;

// One row of the table. The command selects the row's entry in the command table, which decides
// whether the row runs and which code the frame must carry; call makes the actual call and has to
// agree with it. Since call is a plain function pointer, its lambda can capture nothing and builds
// any buffer it needs itself. When refused holds a message, payload is not looked at. When it is
// nullopt, a payload of Bytes{} demands an empty payload, while nullopt leaves the payload
// unchecked.
struct CheckCase {
    const char* what;
    ventrix::CommandId command;
    int (*call)(const ControllerCalls& c, int port);
    std::optional<MessageId> refused;  // nullopt: accepted
    std::optional<Bytes> payload;      // accepted: the request's payload, when it is pinned
};

// GoogleTest finds this by argument-dependent lookup and prints the row's text in failures, where
// it would otherwise dump the object's bytes.
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.what;
}

// A list call with count entries of kListEntries in a buffer of exactly that size, so that a
// read past them is a sanitizer's finding.
int add_list_of(const ControllerCalls& c, int port, int count, std::size_t entries) {
    // An entry takes 4 bytes. The count passed on and the entries really present are separate, so
    // the count can be wide or wrong while the buffer stays exact: count -206 has 50 in its low 8
    // bits and comes with 50 entries, 200 bytes, whereas count -1 comes with 4 bytes and must be
    // refused before the list is read.
    const Bytes e(kListEntries.begin(),
                  kListEntries.begin() + static_cast<std::ptrdiff_t>(4 * entries));
    return c.call<C::AddList>(port, kAddress, e.data(), count);
}

int delete_list_of(const ControllerCalls& c, int port, int count, std::size_t entries) {
    // Same exact-size buffer as in add_list_of, for the delete call: count 0x132 is cut to 50 and
    // gets 200 bytes, count 0x133 is cut to 51 and gets only 4.
    const Bytes e(kListEntries.begin(),
                  kListEntries.begin() + static_cast<std::ptrdiff_t>(4 * entries));
    return c.call<C::CmdDelList>(port, kAddress, e.data(), count);
}

// Neighbouring rows sit on both sides of a limit: 50 and 51 entries, rate 0 and 1, year 99 and
// 100. The date rows also pin the order of the checks: 100, 13, 0 is wrong in all three parts yet
// shows only the year's message, and 99, 13, 0 only the month's. The day is held to 1 to 31
// whatever the month. The flag rows differ in width: 0x101 cut to 8 bits is 1 and is sent as 1,
// while the 32-bit flag is compared whole and is sent as 0.
const CheckCase kChecks[] = {
    {"51 entries", C::AddList,
     [](const ControllerCalls& c, int p) {
         return c.call<C::AddList>(p, kAddress, kListEntries.data(), 51);
     },
     MessageId::ListDownloadTooLong, std::nullopt},
    {"0x133 is 51 in its low 8 bits", C::AddList,
     [](const ControllerCalls& c, int p) {
         // 0x133 is 307, or 256 + 51, so the cut count is one over the limit.
         return c.call<C::AddList>(p, kAddress, kListEntries.data(), 0x133);
     },
     MessageId::ListDownloadTooLong, std::nullopt},
    {"255 entries", C::AddList,
     [](const ControllerCalls& c, int p) {
         return c.call<C::AddList>(p, kAddress, kListEntries.data(), 255);
     },
     MessageId::ListDownloadTooLong, std::nullopt},
    {"0x132 is 50", C::AddList,
     [](const ControllerCalls& c, int p) {
         // 0x132 is 306, or 256 + 50. Checking the count before cutting it would refuse this call.
         return c.call<C::AddList>(p, kAddress, kListEntries.data(), 0x132);
     },
     std::nullopt, std::nullopt},
    {"50 entries", C::AddList,
     [](const ControllerCalls& c, int p) {
         return c.call<C::AddList>(p, kAddress, kListEntries.data(), 50);
     },
     std::nullopt, std::nullopt},
    {"delete 51 entries", C::CmdDelList,
     [](const ControllerCalls& c, int p) {
         return c.call<C::CmdDelList>(p, kAddress, kListEntries.data(), 51);
     },
     MessageId::ListDeleteTooLong, std::nullopt},
    {"delete 50 entries", C::CmdDelList,
     [](const ControllerCalls& c, int p) {
         return c.call<C::CmdDelList>(p, kAddress, kListEntries.data(), 50);
     },
     std::nullopt, std::nullopt},
    {"rate 0", C::CmdSetRate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetRate>(p, 1, 0); },
     MessageId::RateZero, std::nullopt},
    {"rate 0x100 is 0", C::CmdSetRate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetRate>(p, 1, 0x100); },
     MessageId::RateZero, std::nullopt},
    {"rate 1", C::CmdSetRate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetRate>(p, 1, 1); }, std::nullopt,
     std::nullopt},
    {"year first", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 100, 13, 0); },
     MessageId::YearOutOfRange, std::nullopt},
    {"month 13", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 99, 13, 0); },
     MessageId::MonthOutOfRange, std::nullopt},
    {"month 0", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 0, 0, 1); },
     MessageId::MonthOutOfRange, std::nullopt},
    {"day 0", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 0, 1, 0); },
     MessageId::DayOutOfRange, std::nullopt},
    {"day 32", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 0, 1, 32); },
     MessageId::DayOutOfRange, std::nullopt},
    {"31 February passes", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 26, 2, 31); },
     std::nullopt, std::nullopt},
    // Wider arguments, cut to the bits the frame carries.
    {"count -1 is 255", C::AddList,
     [](const ControllerCalls& c, int p) { return add_list_of(c, p, -1, 1); },
     MessageId::ListDownloadTooLong, std::nullopt},
    {"count 0x1FF is 255", C::AddList,
     [](const ControllerCalls& c, int p) { return add_list_of(c, p, 0x1FF, 1); },
     MessageId::ListDownloadTooLong, std::nullopt},
    {"count 256 is 0", C::AddList,
     [](const ControllerCalls& c, int p) { return add_list_of(c, p, 256, 0); }, std::nullopt,
     Bytes{}},
    {"count INT_MIN is 0", C::AddList,
     [](const ControllerCalls& c, int p) { return add_list_of(c, p, INT_MIN, 0); }, std::nullopt,
     Bytes{}},
    {"count -206 is 50", C::AddList,
     [](const ControllerCalls& c, int p) { return add_list_of(c, p, -206, 50); }, std::nullopt,
     list_payload(50)},
    {"delete count -1 is 255", C::CmdDelList,
     [](const ControllerCalls& c, int p) { return delete_list_of(c, p, -1, 1); },
     MessageId::ListDeleteTooLong, std::nullopt},
    {"delete count 0x133 is 51", C::CmdDelList,
     [](const ControllerCalls& c, int p) { return delete_list_of(c, p, 0x133, 1); },
     MessageId::ListDeleteTooLong, std::nullopt},
    {"delete count 0x132 is 50", C::CmdDelList,
     [](const ControllerCalls& c, int p) { return delete_list_of(c, p, 0x132, 50); }, std::nullopt,
     list_payload(50)},
    {"record index -1", C::GetRcdByIndex,
     [](const ControllerCalls& c, int p) {
         unsigned char record[VENTRIX_RECORD_SIZE];
         // -1 is all ones, so its low 16 bits go out as FF FF after a leading zero byte.
         return c.call<C::GetRcdByIndex>(p, kAddress, -1, record);
     },
     std::nullopt, Bytes{0x00, 0xFF, 0xFF}},
    {"record index 65536", C::GetRcdByIndex,
     [](const ControllerCalls& c, int p) {
         unsigned char record[VENTRIX_RECORD_SIZE];
         // 65536 is 0x10000, whose low 16 bits are zero, so this asks for the same record as index
         // 0.
         return c.call<C::GetRcdByIndex>(p, kAddress, 65536, record);
     },
     std::nullopt, Bytes{0x00, 0x00, 0x00}},
    {"delete index -1", C::DelRcdByIndex,
     [](const ControllerCalls& c, int p) { return c.call<C::DelRcdByIndex>(p, kAddress, -1); },
     std::nullopt, Bytes{0x00, 0xFF, 0xFF, 0x00, 0x00}},
    {"time from exactly 7 bytes", C::SetTime,
     [](const ControllerCalls& c, int p) {
         // Holds exactly the 7 bytes the call may read, so that a sanitizer can report a read of
         // an eighth. The payload is a zero byte followed by these seven in order.
         const Bytes t{1, 2, 3, 4, 5, 6, 7};
         return c.call<C::SetTime>(p, kAddress, t.data());
     },
     std::nullopt, Bytes{0, 1, 2, 3, 4, 5, 6, 7}},
    {"address 0x101 is 1", C::DelAllRcd,
     [](const ControllerCalls& c, int p) { return c.call<C::DelAllRcd>(p, 0x101); }, std::nullopt,
     Bytes{0, 0, 0}},
    {"address -255 is 1", C::Cmd34,
     [](const ControllerCalls& c, int p) {
         unsigned char clock[7];
         // -255 is 0xFFFFFF01, which leaves 1 in the low byte. The expected payload is empty, so
         // the frame comparison rests on the address and the code.
         return c.call<C::Cmd34>(p, -255, clock);
     },
     std::nullopt, Bytes{}},
    {"rate 256 is 0", C::CmdSetRate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetRate>(p, 1, 256); },
     MessageId::RateZero, std::nullopt},
    {"rate -255 is 1", C::CmdSetRate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetRate>(p, 1, -255); },
     std::nullopt, Bytes{0x00, 0x01}},
    {"year 355 is 99", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 355, 12, 31); },
     std::nullopt, Bytes{0x00, 99, 12, 31}},
    {"year 356 is 100", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 356, 1, 1); },
     MessageId::YearOutOfRange, std::nullopt},
    {"month 268 is 12, day -225 is 31", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 0, 268, -225); },
     std::nullopt, Bytes{0x00, 0, 12, 31}},
    {"month 256 is 0", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 0, 256, 1); },
     MessageId::MonthOutOfRange, std::nullopt},
    {"day 288 is 32", C::CmdSetDate,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdSetDate>(p, 1, 0, 1, 288); },
     MessageId::DayOutOfRange, std::nullopt},
    {"word 0x1ABCD", C::Cmd47,
     [](const ControllerCalls& c, int p) { return c.call<C::Cmd47>(p, kAddress, 0x1ABCD); },
     std::nullopt, Bytes{0x00, 0xAB, 0xCD}},
    {"mode 0x103 is 3", C::CmdE8,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdE8>(p, kAddress, 0x103); },
     std::nullopt, Bytes{0x00, 0x03}},
    {"mode -1 is 255", C::CmdE8,
     [](const ControllerCalls& c, int p) { return c.call<C::CmdE8>(p, kAddress, -1); },
     std::nullopt, Bytes{0x00, 0x00}},
    {"8-bit flag 0x101 is 1", C::Cmd53,
     [](const ControllerCalls& c, int p) { return c.call<C::Cmd53>(p, kAddress, 0x101); },
     std::nullopt, Bytes{0x00, 0x01}},
    {"32-bit flag 0x101 is not 1", C::Cmd48,
     [](const ControllerCalls& c, int p) { return c.call<C::Cmd48>(p, kAddress, 0x101); },
     std::nullopt, Bytes{0x00, 0x00}},
    {"value 0x1FF", C::Cmd56,
     [](const ControllerCalls& c, int p) { return c.call<C::Cmd56>(p, kAddress, 0x1FF); },
     std::nullopt, Bytes{0x00, 0xFF}},
};

std::vector<CheckCase> checks() {
    std::vector<CheckCase> out;
    for (const CheckCase& c : kChecks) {
        // Rows for commands that are not exported are left out of the suite, not reported as
        // skipped, unless the binding can reach internal commands.
        if (ventrix::command_row(c.command).exported || binding_has_internal_commands()) {
            out.push_back(c);
        }
    }
    return out;
}

class ControllerArgumentChecks : public testing::TestWithParam<CheckCase> {};

// An accepted row must send exactly one request and is finished there. A refused row must leave
// the port alone, and then a second call on the same binding shows that nothing of the refused one
// lingers.
TEST_P(ControllerArgumentChecks, RefuseBeforeThePortOrGoOnToTheLine) {
    const CheckCase& c = GetParam();
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    if (!c.refused) {
        const ControllerExchange e = b->run([&](int port) { return c.call(b->calls, port); });
        EXPECT_EQ(e.result, 1);
        expect_clean(e);
        // Has to be an ASSERT, because the lines below index the first request.
        ASSERT_EQ(e.requests.size(), 1U);
        const std::uint8_t code = ventrix::command_row(c.command).code;
        // Byte 6 of a request frame is the command code. at() throws on a shorter frame, which
        // fails the test instead of reading past the end.
        EXPECT_EQ(e.requests[0].at(6), code) << hex(e.requests[0]);
        if (c.payload) {
            // Compares the whole frame, address included. The rows that pass address 1, 0x101 or
            // -255 with a pinned payload therefore hold only while kAddress is 1.
            EXPECT_EQ(hex(e.requests[0]), hex(request_frame(kAddress, code, *c.payload)));
        }
        return;
    }
    const ControllerExchange e =
        b->run([&](int port) { return c.call(b->calls, port); }, OnTheLine::Nothing);
    expect_refused_before_the_port(e);
    // Compares the whole list, so a second message after the first failed check is an error too.
    EXPECT_EQ(e.messages, std::vector<MessageId>{*c.refused});

    // ClearUpList takes no argument that could be refused here, so it is sure to put a frame on
    // the line if the binding still works.
    const ControllerExchange next =
        b->run([&](int port) { return b->calls.call<C::ClearUpList>(port, kAddress); });
    EXPECT_EQ(next.result, 1);
    ASSERT_FALSE(next.requests.empty());
    // Looks at the first frame seen: anything the refused call had left to be sent would come out
    // ahead of this one and fail the comparison.
    EXPECT_EQ(hex(next.requests.front()), hex(request_frame(kAddress, 0x54, {0x00, 0x00, 0x00})));
}

// The test names come from the generator given here. GoogleTest requires them to be unique within
// the suite, so a new row needs a text that yields a name of its own.
INSTANTIATE_TEST_SUITE_P(Table, ControllerArgumentChecks, testing::ValuesIn(checks()),
                         test_support::NameFromWhat{});

}  // namespace
}  // namespace controller_test
