// ventrix-cli as shipped in build/linux/dist, run as a process against the simulated controller on
// a pseudo-terminal: what it prints must be what went over the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/controller/frame_log.h"
#include "tests/support/test_controller.h"
#include "tests/tools/tool_process.h"

namespace {

using tool_test::json_field;
using tool_test::run_process;

// The simulator and the command lines must use the same number. It also appears as "COM3" in the
// expected reason of APortHeldByAnotherProgramIsTheReason.
constexpr int kPort = 3;

// Runs the tool against a simulated controller that lives in the test process, so a test can
// compare what was printed with the controller's model and frame log. GoogleTest builds a new
// fixture for each test, so records, list, fault and log do not carry over from one test to the
// next.
class VentrixCliRun : public ::testing::Test {
  protected:
    tool_test::ProcessResult cli(std::vector<std::string> args) {
        // The options go in front of the verb. --json gives one line per library call, which is
        // what lines() and json_field rely on.
        args.insert(args.begin(),
                    {TOOL_DIR "/ventrix-cli", "--json", "--port", std::to_string(kPort)});
        return run_process(args);
    }

    // The payload of the nth reply frame in the simulator's log, as hex.
    std::string reply_payload(std::size_t nth) {
        std::size_t seen = 0;
        for (const auto& entry : sim_->log()) {
            // seen advances only on replies, because && skips the right side for other entries;
            // nth therefore counts replies from 0.
            if (entry.direction == sim::Direction::Reply && seen++ == nth) {
                // A frame has 8 bytes before the payload and 3 after it, so it must be at least 11
                // bytes long. With two digits per byte, payload byte k starts at character 2k:
                // byte 4 is at character 8, and 14 bytes take 28 characters.
                const std::size_t n = entry.bytes.size() - 11;
                std::string hex;
                for (std::size_t i = 0; i < n; ++i) {
                    char b[3];
                    std::snprintf(b, sizeof b, "%02X", entry.bytes[8 + i]);
                    hex += b;
                }
                return hex;
            }
        }
        return "<none>";
    }

    test_support::TestController sim_{kPort};
};

TEST_F(VentrixCliRun, ASessionReadsAndDeletesRecordsAsTheControllerHoldsThem) {
    // Taken before the tool runs, since the session deletes a record from this same model.
    const auto before = sim_->model().records().size();
    const auto r = cli({"session", "total", "record", "2", "delete", "2", "total"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const auto lines = r.lines();
    // An assertion, because the lines are indexed below: one for each of the four verbs.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(json_field(lines[0], "function"), "Pelmora_GetRcdTotalNum");
    EXPECT_EQ(json_field(lines[0], "first"), std::to_string(before));
    // The 14 record bytes are reply payload bytes 4 to 17 of the second exchange.
    EXPECT_EQ(json_field(lines[1], "record"), reply_payload(1).substr(8, 28));
    EXPECT_EQ(json_field(lines[2], "ok"), "true");
    EXPECT_EQ(json_field(lines[3], "first"), std::to_string(before - 1));
    EXPECT_EQ(sim_->model().records().size(), before - 1);
}

TEST_F(VentrixCliRun, A120EntryListArrivesWholeInThreeCalls) {
    std::vector<std::string> args{"add-list"};
    std::vector<sim::ListEntry> expected;
    for (std::uint32_t i = 0; i < 120; ++i) {
        // Each entry differs, from C0DE0000 by steps of 7 to C0DE0341 for i = 119, so a lost,
        // repeated or swapped entry shows in the final comparison.
        const std::uint32_t v = 0xC0DE0000 + i * 7;
        char entry[9];
        std::snprintf(entry, sizeof entry, "%08X", v);
        args.push_back(entry);
        // Most significant byte first, the order in which the eight hex digits are written.
        expected.push_back({static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    }
    const auto r = cli(args);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 3u);
    // 120 entries go out as 50 + 50 + 20, one output line per call.
    EXPECT_EQ(json_field(lines[0], "count"), "50");
    EXPECT_EQ(json_field(lines[1], "count"), "50");
    EXPECT_EQ(json_field(lines[2], "count"), "20");
    EXPECT_EQ(sim_->model().list(), expected);
}

TEST_F(VentrixCliRun, ASilentControllerIsAFailedCallAndExitStatusOne) {
    sim_->set_fault(*sim::parse_fault("silence"));
    const auto r = cli({"total"});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    ASSERT_EQ(r.lines().size(), 1u);
    EXPECT_EQ(json_field(r.lines()[0], "status"), "0");
    EXPECT_EQ(json_field(r.lines()[0], "ok"), "false");
    // "<absent>" is what json_field returns for a missing key: a failed call must leave out the
    // result, not print an empty one.
    EXPECT_EQ(json_field(r.lines()[0], "result"), "<absent>");
}

// A failed call says why, in the library's own words from its trace.
TEST_F(VentrixCliRun, AFailedCallGivesTheTracesReason) {
    struct Case {
        const char* fault;
        const char* reason;
    };
    // The second reason stops before the expected length, since only the 5 bytes that arrived are
    // fixed by the fault.
    const Case kCases[] = {
        {"silence", "the controller did not answer within 2 s"},
        {"cut:5", "time-out after 5 of "},
        {"bad-s", "reply rejected: bad S check byte"},
        {"wrong-addressee", "reply rejected: wrong addressee"},
        {"bad-end", "reply rejected: bad end marker"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fault);
        sim_->set_fault(*sim::parse_fault(c.fault));
        // cli() is not used here because it adds --json, and this is the text form.
        const auto human =
            run_process({TOOL_DIR "/ventrix-cli", "--port", std::to_string(kPort), "total"});
        EXPECT_EQ(human.exit_status, 1);
        // The newline and indent require the reason to stand on a line of its own; the text after
        // it may go on.
        EXPECT_NE(human.out.find(std::string("\n  reason: ") + c.reason), std::string::npos)
            << human.out;
    }
    sim_->set_fault(*sim::parse_fault("bad-s"));
    const auto json = cli({"total"});
    EXPECT_EQ(json_field(json.out, "reason"), "reply rejected: bad S check byte") << json.out;
    // A call that succeeds has no reason.
    sim_->set_fault(*sim::parse_fault("none"));
    const auto fine = cli({"total"});
    EXPECT_EQ(fine.exit_status, 0);
    EXPECT_EQ(json_field(fine.out, "reason"), "<absent>") << fine.out;
}

TEST_F(VentrixCliRun, APortHeldByAnotherProgramIsTheReason) {
    const std::string device = sim_.device_path();
    // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_CLOEXEC keeps
    // the descriptor out of the tool's process.
    const int holder = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An flock lock belongs to this opening of the device, so the tool's separate opening
    // conflicts with it. LOCK_NB makes a lock that is already taken fail the test instead of
    // blocking it.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const auto r = cli({"total"});
    close(holder);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(json_field(r.out, "reason").rfind("COM3 is held by another program", 0), 0u) << r.out;
    // The tool must give up before it sends a frame.
    EXPECT_EQ(sim_->log_size(), 0u);
}

// The user's own trace file is used and kept, with this call's lines in it, and the reason
// comes from this process's lines only.
TEST_F(VentrixCliRun, AUserTraceFileIsKeptAndOnlyThisProcesssLinesCount) {
    char path[] = "/tmp/fee-user-trace-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // A verdict from before this run, with a different reason than the fault set below, so taking
    // the wrong line would be noticed.
    const std::string other =
        "2026-12-23T19:00:00.000 1 ventrix verdict reply rejected: bad X check byte\n";
    ASSERT_EQ(write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
    close(fd);
    sim_->set_fault(*sim::parse_fault("wrong-command"));
    const auto r = run_process({std::string(TOOL_DIR) + "/ventrix-cli", "--json", "--port",
                                std::to_string(kPort), "total"},
                               {.env = {std::string("VENTRIX_TRACE=") + path}, .cwd = {}});
    std::ifstream in(path);
    std::stringstream kept;
    kept << in.rdbuf();
    // Removed once its content is in memory and before the checks, so a failing check leaves no
    // file behind.
    std::remove(path);
    EXPECT_EQ(json_field(r.out, "reason"), "reply rejected: wrong command") << r.out;
    // The old line must still be at the very start: the trace is appended to, not rewritten.
    EXPECT_EQ(kept.str().rfind(other, 0), 0u);
    EXPECT_NE(kept.str().find(" ventrix verdict reply rejected: wrong command\n"),
              std::string::npos)
        << kept.str();
}

TEST_F(VentrixCliRun, AMalformedArgumentSendsNothing) {
    // The first verb is valid and only the second is malformed. The empty log below shows that the
    // whole session is checked before its first call is made.
    const auto r = cli({"session", "total", "set-time", "123"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("set-time: time: expected 14 hex digits"), std::string::npos) << r.err;
    EXPECT_EQ(sim_->log_size(), 0u);
}

TEST_F(VentrixCliRun, ALibraryThatCannotBeLoadedIsExitStatusThree) {
    // The path has no file behind it; the message must name it, and the status is 3 rather than
    // the 1 of a failed call.
    const auto r = cli({"--lib", "/nonexistent/libventrix.so", "total"});
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_NE(r.err.find("/nonexistent/libventrix.so"), std::string::npos) << r.err;
    EXPECT_EQ(sim_->log_size(), 0u);
}

}  // namespace
