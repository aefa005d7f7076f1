// The port belongs to one process at a time: while another process holds it, a call fails at
// the open (the message, result 0, nothing sent, outputs untouched), even for root, for whom
// TIOCEXCL alone is no bar; and two processes that use the port as fast as they can never mix
// their frames on the line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "controller/internal_commands.h"
#include "controller/ventrix.h"
#include "platform/messages.h"
#include "tests/reliability/child_process.h"
#include "tests/support/leak_checks.h"
#include "tests/support/message_capture.h"
#include "tests/support/test_controller.h"
#include "tests/support/trace_file.h"

namespace {

using platform::MessageId;
using reliability::ChildProcess;
using test_support::GuardedBuffer;

class ExclusiveAccess : public testing::Test {
  protected:
    test_support::MessageCapture shown_;
};

std::size_t requests_logged(test_support::TestController& sim) {
    std::size_t n = 0;
    for (const sim::LogEntry& e : sim->log()) {
        n += e.direction == sim::Direction::Request ? 1 : 0;
    }
    return n;
}

TEST_F(ExclusiveAccess, CallFailsAtTheOpenWhileAnotherProcessHoldsThePort) {
    test_support::TestController sim(21);
    ChildProcess holder({PORT_CLIENT, "hold", "21"});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.read_line(), "held");

    const int fds_before = test_support::open_terminal_fd_count();
    GuardedBuffer record(14);
    const unsigned char entries[4] = {0x12, 0x34, 0x56, 0x78};
    struct Call {
        const char* what;
        int result;
    };
    const Call calls[] = {
        {"GetRecentRcd", Pelmora_GetRecentRcd(21, 1, record.data())},
        {"DelAllRcd", Pelmora_DelAllRcd(21, 1)},
        {"AddList", Pelmora_AddList(21, 1, entries, 1)},
        {"CmdE0 (write only)", ventrix::internal_command<ventrix::CommandId::CmdE0>(21, 1)},
    };
    for (const Call& c : calls) {
        EXPECT_EQ(c.result, 0) << c.what;
    }
    EXPECT_EQ(shown_.messages(),
              std::vector<MessageId>(std::size(calls), MessageId::OpenPortFailed));
    EXPECT_TRUE(record.untouched());
    EXPECT_EQ(test_support::open_terminal_fd_count(), fds_before);

    holder.close_input();
    ASSERT_EQ(holder.wait(), 0);
    EXPECT_EQ(Pelmora_GetRecentRcd(21, 1, record.data()), 1) << "the port was not given back";
    // The simulator reads the line in order and answered this call: a frame of the refused
    // calls would have been logged before its request.
    EXPECT_EQ(requests_logged(sim), 1U) << "a refused call reached the line";
}

TEST_F(ExclusiveAccess, TheTraceSaysAnotherProgramHoldsThePort) {
    test_support::TestController sim(23);
    ChildProcess holder({PORT_CLIENT, "hold", "23"});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.read_line(), "held");

    test_support::TraceFile trace("VENTRIX_TRACE");
    EXPECT_EQ(Pelmora_DelAllRcd(23, 1), 0);
    EXPECT_EQ(shown_.messages(), std::vector<MessageId>{MessageId::OpenPortFailed});
    EXPECT_EQ(
        trace.texts("open-failed"),
        std::vector<std::string>{sim.device_path() + ": COM23 is held by another program (error " +
                                 std::to_string(EWOULDBLOCK) + ")"});
    EXPECT_EQ(
        trace.texts("result"),
        std::vector<std::string>{"Pelmora_DelAllRcd -> 0 (failed: causes in docs/statuses.md)"});

    holder.close_input();
    ASSERT_EQ(holder.wait(), 0);
}

struct HammerResult {
    int ok = -1;
    int refused = -1;
    int wrong = -1;
    int tries = -1;
};

HammerResult parse_hammer(const std::string& line) {
    HammerResult r;
    if (std::sscanf(line.c_str(), "ok %d refused %d wrong %d tries %d", &r.ok, &r.refused, &r.wrong,
                    &r.tries) != 4) {
        ADD_FAILURE() << "unexpected output: " << line;
    }
    return r;
}

// The record index a request or reply frame carries (payload bytes 1 and 2).
int index_in(const sim::Bytes& frame) {
    return frame.size() > 10 ? frame[9] << 8 | frame[10] : -1;
}

TEST_F(ExclusiveAccess, FramesOfTwoProcessesNeverInterleave) {
    constexpr int kCalls = 2000;
    // Every entry, more than the simulator keeps in memory: its observer sees them all.
    std::mutex seen_mutex;
    std::vector<sim::LogEntry> seen;
    sim::ServeOptions options;
    options.on_log = [&](const sim::LogEntry& e) {
        const std::lock_guard lock(seen_mutex);
        seen.push_back(e);
    };
    test_support::TestController sim(22, options);
    ChildProcess a({PORT_CLIENT, "hammer", "22", std::to_string(kCalls), "1"});
    ChildProcess b({PORT_CLIENT, "hammer", "22", std::to_string(kCalls), "3"});
    const HammerResult ra = parse_hammer(a.read_line());
    const HammerResult rb = parse_hammer(b.read_line());
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    // Each try either read the record or was refused the port, and each process got its reads.
    EXPECT_EQ(ra.ok + ra.refused, ra.tries);
    EXPECT_EQ(rb.ok + rb.refused, rb.tries);
    EXPECT_EQ(ra.ok, kCalls);
    EXPECT_EQ(rb.ok, kCalls);
    EXPECT_EQ(ra.wrong, 0) << "a process received a reply meant for the other";
    EXPECT_EQ(rb.wrong, 0) << "a process received a reply meant for the other";

    // The line carries whole frames only, each request answered before the next one comes.
    int replies = 0;
    int switches = 0;  // how often the line passed from one process to the other
    int last_index = -1;
    int pending_index = -1;
    const std::lock_guard lock(seen_mutex);
    for (const sim::LogEntry& e : seen) {
        ASSERT_NE(e.direction, sim::Direction::Rejected) << "mixed bytes on the line: " << e.text;
        if (e.direction == sim::Direction::Request) {
            ASSERT_EQ(pending_index, -1) << "a request before the previous one was answered";
            pending_index = index_in(e.bytes);
            switches += last_index != -1 && pending_index != last_index ? 1 : 0;
        } else if (e.direction == sim::Direction::Reply) {
            ASSERT_EQ(index_in(e.bytes), pending_index) << "reply to another request";
            last_index = pending_index;
            pending_index = -1;
            ++replies;
        }
    }
    EXPECT_EQ(replies, ra.ok + rb.ok);
    EXPECT_GT(switches, 0) << "the two processes never took turns; nothing was shown";
    std::printf("ok %d + %d, refused %d + %d, the line changed hands %d times\n", ra.ok, rb.ok,
                ra.refused, rb.refused, switches);
}

}  // namespace
