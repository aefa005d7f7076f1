// Every fault the simulator can put on a reply, for one command of each reply length: the
// exchange fails with result 0, no message, the caller's output untouched and the port given
// back (no descriptor left open, the device can be locked again), and the next exchange works.
// What the checks deliberately let through (another from-address or length byte, bytes after
// the frame, a reply in pieces, one a fifth of the read budget late) is accepted with the right
// data. Each case is a test of its own with a simulator of its own, so that the cases that wait
// out the read time-out run side by side. The core waits its short read budget; the margins around
// it stay as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "controller/read_budget.h"
#include "platform/messages.h"
#include "sim/controller/controller_model.h"
#include "tests/reliability/reply_commands.h"
#include "tests/support/budget_faults.h"
#include "tests/support/leak_checks.h"
#include "tests/support/message_capture.h"
#include "tests/support/param_name.h"
#include "tests/support/reference_frame.h"
#include "tests/support/test_controller.h"

namespace {

using reliability::ReplyCommand;
using sim::Fault;
using sim::FaultKind;
using test_support::Bytes;
using test_support::GuardedBuffer;
using namespace std::chrono_literals;

struct FaultCase {
    std::string what;
    std::size_t row;  // in reply_commands()
    Fault fault;
    bool accepted;
    int port;
};

// A reply 300 ms later than the read waits, and 300 ms more for it to reach the line before
// the next call opens the port (and purges it).
constexpr std::uint32_t kLateByMs = 300;
constexpr auto kLateReplySettles = 300ms;

std::chrono::milliseconds budget() {
    return std::chrono::milliseconds(ventrix::read_budget_ms());
}

std::uint32_t slow_ms() {
    return static_cast<std::uint32_t>(budget().count()) + kLateByMs;
}

// Shown by GoogleTest in place of the case's bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.what << " on COM" << c.port;
}

std::vector<FaultCase> all_cases() {
    std::vector<FaultCase> cases;
    const auto& rows = reliability::reply_commands();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::uint32_t frame = rows[r].reply_length + 11U;
        const auto add = [&](FaultKind kind, std::uint32_t param, bool accepted) {
            const Fault f{kind, param};
            cases.push_back(
                {std::string(rows[r].name) + " " + sim::format_fault(f), r, f, accepted, 0});
        };
        add(FaultKind::Silence, 0, false);
        for (std::uint32_t k = 0; k <= frame; ++k) {
            add(FaultKind::Cut, k, k == frame);  // every cut short, and the uncut reply
        }
        for (std::uint32_t n = 0; n < frame; ++n) {
            add(FaultKind::Corrupt, n, n == 5 || n == 7);  // from-address and length unchecked
        }
        add(FaultKind::WrongAddressee, 0x00, false);
        add(FaultKind::WrongAddressee, reliability::kAddress, false);  // an echo of the request
        add(FaultKind::WrongCommand, 0, false);
        add(FaultKind::BadX, 0, false);
        add(FaultKind::BadS, 0, false);
        add(FaultKind::BadEnd, 0, false);
        add(FaultKind::Noise, 1, false);
        add(FaultKind::Noise, 3, false);
        add(FaultKind::Trailing, 4, true);
        add(FaultKind::Chunked, test_support::piece_bytes_within(budget(), frame), true);
        add(FaultKind::Slow, slow_ms(), false);
        add(FaultKind::Slow, static_cast<std::uint32_t>(budget().count()) / 5, true);
        add(FaultKind::Vanish, 0, false);
        add(FaultKind::Vanish, frame / 2, false);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].port = 100 + static_cast<int>(i);  // a COM number of each case's own
    }
    return cases;
}

// What the caller must have received from the last reply the simulator put on the line, as
// worked out by the reference frame model.
Bytes expected_output(test_support::TestController& sim, const ReplyCommand& cmd) {
    const Bytes reply = sim->last_frame(sim::Direction::Reply);
    const auto payload = reference::accepted_payload(reply, cmd.code, cmd.reply_length);
    EXPECT_TRUE(payload.has_value()) << "the simulator's reply is not a valid frame";
    return payload ? cmd.expected(*payload) : Bytes{};
}

bool wait_for_new_line(test_support::TestController& sim) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        for (const sim::LogEntry& e : sim->log()) {
            if (e.direction == sim::Direction::Note &&
                e.text.find("vanished") != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class FaultMatrix : public testing::TestWithParam<FaultCase> {
  protected:
    test_support::MessageCapture shown_;
};

TEST_P(FaultMatrix, FailsCleanlyOrAcceptsWhatTheChecksLetThrough) {
    const FaultCase& c = GetParam();
    const ReplyCommand& cmd = reliability::reply_commands()[c.row];
    test_support::TestController sim(c.port);
    const int fds_before = test_support::open_terminal_fd_count();

    sim->set_fault_once(c.fault);
    GuardedBuffer out(cmd.out_size);
    const auto start = std::chrono::steady_clock::now();
    const int result = cmd.call(sim.port(), out.data());
    if (c.fault.kind == FaultKind::Vanish) {
        ASSERT_TRUE(wait_for_new_line(sim)) << "the simulator did not renew its line";
    }

    EXPECT_EQ(test_support::open_terminal_fd_count(), fds_before) << "a descriptor was left open";
    EXPECT_TRUE(test_support::can_take_exclusively(sim.device_path())) << "port still held";
    EXPECT_TRUE(shown_.messages().empty()) << "a line fault must not show a message";
    if (c.accepted) {
        ASSERT_EQ(result, 1);
        EXPECT_EQ(Bytes(out.inside().begin(), out.inside().end()), expected_output(sim, cmd));
        EXPECT_TRUE(out.guards_intact());
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(out.untouched()) << "output written by a failed exchange";
    }

    if (c.fault.kind == FaultKind::Slow && !c.accepted) {
        // The late reply reaches the line after the host gave up; the next open purges it.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(c.fault.param) +
                                      kLateReplySettles);
    }
    GuardedBuffer next(cmd.out_size);
    ASSERT_EQ(cmd.call(sim.port(), next.data()), 1) << "the exchange after the fault failed";
    EXPECT_EQ(Bytes(next.inside().begin(), next.inside().end()), expected_output(sim, cmd));
    EXPECT_TRUE(next.guards_intact());
    if (cmd.code == 0x32) {
        const sim::Record r = sim::ControllerModel::make_record(reliability::kRecordIndex);
        EXPECT_EQ(Bytes(next.inside().begin(), next.inside().end()), Bytes(r.begin(), r.end()));
    }
    EXPECT_EQ(test_support::open_terminal_fd_count(), fds_before);
}

INSTANTIATE_TEST_SUITE_P(Replies, FaultMatrix, testing::ValuesIn(all_cases()),
                         test_support::NameFromWhat{});

}  // namespace
