// A controller that misbehaves: a reply that is wrong, late, cut or missing fails the call and
// leaves the caller's buffers alone; one that arrives whole however it comes passes. Either way
// the port is closed and the next call is clean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/budget_faults.h"
#include "tests/support/controller_scenarios.h"
#include "tests/support/param_name.h"

namespace controller_test {
namespace {

using std::chrono::milliseconds;

// How long a failing call takes: the whole read budget, or less (a reply that arrived whole but
// wrong). A vanished line is either, depending on whether the read sees the hang-up before its
// time-out.
enum class Wait { Short, ReadTimeOut, Either };

// Faults whose timing follows the binding's read budget: a reply 40 % of the budget late, or in
// pieces that still arrive within it.
enum class Timing { Fixed, LateWithin, PiecesWithin };

struct FaultCase {
    const char* what;
    const char* fault;  // the simulator's fault for one reply
    int result;
    Wait wait;
    Timing timing = Timing::Fixed;
};

const FaultCase kFaultCases[] = {
    {"bad S", "bad-s", 0, Wait::Short},
    {"wrong addressee", "wrong-addressee", 0, Wait::Short},
    {"silence", "silence", 0, Wait::ReadTimeOut},
    {"reply cut after 15 bytes", "cut:15", 0, Wait::ReadTimeOut},
    {"noise before the frame", "noise", 0, Wait::Short},
    {"line vanishes mid reply", "vanish:10", 0, Wait::Either},
    {"reply in small pieces", "chunked", 1, Wait::Short, Timing::PiecesWithin},
    {"reply late within the read time-out", "slow", 1, Wait::Short, Timing::LateWithin},
    {"bytes after the frame", "trailing", 1, Wait::Short},
};

// The counters reply the faults are put on: 11 payload bytes in the frame.
constexpr std::uint32_t kCountersReplyBytes = 22;

// The simulator's fault line, its parameter scaled to the binding's read budget where it must.
std::string fault_line(const FaultCase& c) {
    std::string line = std::string("fault-once ") + c.fault;
    const milliseconds budget = binding_read_budget();
    if (c.timing == Timing::LateWithin) {
        line += ':';
        line += std::to_string((budget * 2 / 5).count());
    } else if (c.timing == Timing::PiecesWithin) {
        line += ':';
        line += std::to_string(test_support::piece_bytes_within(budget, kCountersReplyBytes));
    }
    return line;
}

// What a call costs beyond its read budget at most: the open, the write and the close, with room
// for a loaded machine. A time-out that took more waited twice, or waited too long.
constexpr milliseconds kBeyondTheBudget{500};

class ControllerFaultyReplies : public testing::TestWithParam<FaultCase> {};

TEST_P(ControllerFaultyReplies, FailWithOutputsUntouchedOrPassWhenTheFrameIsWhole) {
    const FaultCase& c = GetParam();
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->control(fault_line(c)));
    Counters o;
    const ControllerExchange e = b->run([&](int port) {
        return b->calls.call<C::GetRcdTotalNum>(port, kAddress, &o.first, &o.second, &o.third);
    });
    EXPECT_EQ(e.result, c.result);
    if (c.result == 1) {
        EXPECT_EQ(o.first, kSeededRecords);
    } else {
        EXPECT_EQ(o.first, kUntouched);
        EXPECT_EQ(o.second, kUntouched);
        EXPECT_EQ(o.third, kUntouched);
    }
    // The silent cases prove the budget itself: the shipped libraries wait exactly 2000 ms.
    const milliseconds budget = binding_read_budget();
    if (c.wait == Wait::ReadTimeOut) {
        EXPECT_GE(e.elapsed, budget);
    }
    if (c.wait == Wait::Short) {
        EXPECT_LT(e.elapsed, budget * 95 / 100);
    }
    EXPECT_LT(e.elapsed, budget + kBeyondTheBudget);
    expect_clean(e);

    // The port was closed and whatever was left on the line purged: the next call is clean.
    EXPECT_EQ(counters(*b).first, kSeededRecords);
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerFaultyReplies, testing::ValuesIn(kFaultCases),
                         test_support::NameFromWhat{});

// Calls that hand reply bytes on, each into a buffer bigger than any reply.
struct ReadCase {
    const char* what;
    ventrix::CommandId command;
    int (*call)(const ControllerCalls& c, int port, unsigned char* out);
};

const ReadCase kReads[] = {
    {"record by index", ventrix::CommandId::GetRcdByIndex,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::GetRcdByIndex>(p, kAddress, 3, out);
     }},
    {"recent record", ventrix::CommandId::GetRecentRcd,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::GetRecentRcd>(p, kAddress, out);
     }},
    {"34", ventrix::CommandId::Cmd34,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::Cmd34>(p, kAddress, out);
     }},
    {"35", ventrix::CommandId::Cmd35,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::Cmd35>(p, kAddress, out);
     }},
};

std::vector<ReadCase> reads() {
    std::vector<ReadCase> out;
    for (const ReadCase& r : kReads) {
        if (ventrix::command_row(r.command).exported || binding_has_internal_commands()) {
            out.push_back(r);
        }
    }
    return out;
}

class ControllerBadReplyReads : public testing::TestWithParam<ReadCase> {};

TEST_P(ControllerBadReplyReads, LeaveTheBufferAlone) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->control("fault-once bad-s"));
    Bytes out(32, kUntouchedByte);
    const ControllerExchange e =
        b->run([&](int port) { return GetParam().call(b->calls, port, out.data()); });
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(hex(out), hex(Bytes(32, kUntouchedByte)));
    expect_clean(e);
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerBadReplyReads, testing::ValuesIn(reads()),
                         test_support::NameFromWhat{});

}  // namespace
}  // namespace controller_test
