// The trace of the shipped native library: one call's lines checked one by one, the verdict of
// each kind of bad reply the simulated controller can give, the open failure in words, and a
// trace that cannot be written or is not asked for changing nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "sim/controller/faults.h"
#include "tests/e2e/shared_calls.h"
#include "tests/e2e/wire.h"
#include "tests/support/param_name.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_controller.h"
#include "tests/support/trace_file.h"

namespace {

using e2e::Bytes;
using e2e::shared_calls;
using test_support::hex;
using test_support::TraceFile;

constexpr int kAddr = 1;

int total(int port) {
    unsigned a = 0, b = 0, c = 0;
    return shared_calls().call<ventrix::CommandId::GetRcdTotalNum>(port, kAddr, &a, &b, &c);
}

TEST(VentrixTrace, OneCallWritesItsSixLines) {
    test_support::TestController sim(31);
    TraceFile trace("VENTRIX_TRACE");
    ASSERT_EQ(total(sim.port()), 1);

    const auto lines = trace.lines();
    ASSERT_EQ(lines.size(), 6U);
    const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})");
    for (const auto& l : lines) {
        EXPECT_TRUE(std::regex_match(l.stamp, stamp)) << l.stamp;
        EXPECT_EQ(l.pid, std::to_string(getpid()));
        EXPECT_EQ(l.library, "ventrix");
    }
    const Bytes reply = e2e::frames(sim.controller(), sim::Direction::Reply).at(0);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"call", "Pelmora_GetRcdTotalNum(port=31, addr=1)"},
        {"open", sim.device_path()},
        {"send", "96 34 55 22 01 FF 36 00 00 00 83"},
        {"receive", "22 of 22 bytes: " + hex(reply)},
        {"verdict", "ok"},
        {"result", "Pelmora_GetRcdTotalNum -> 1"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i].event, expected[i].first) << "line " << i;
        EXPECT_EQ(lines[i].text, expected[i].second) << "line " << i;
    }
}

TEST(VentrixTrace, ArgumentsOfTheCallAreShown) {
    test_support::TestController sim(32);
    TraceFile trace("VENTRIX_TRACE");
    unsigned char record[14];
    const unsigned char time[7] = {26, 12, 23, 19, 10, 0, 3};
    const unsigned char entry[4] = {0x12, 0x34, 0x56, 0x78};
    shared_calls().call<ventrix::CommandId::GetRcdByIndex>(sim.port(), kAddr, 5, record);
    shared_calls().call<ventrix::CommandId::SetTime>(sim.port(), 0x101, time);
    shared_calls().call<ventrix::CommandId::AddList>(sim.port(), kAddr, entry,
                                                     51);  // refused before the port
    EXPECT_EQ(
        trace.texts("call"),
        (std::vector<std::string>{"Pelmora_GetRcdByIndex(port=32, addr=1, index=5)",
                                  "Pelmora_SetTime(port=32, addr=257, time=1A 0C 17 13 0A 00 03)",
                                  "Pelmora_AddList(port=32, addr=1, count=51)"}));
    EXPECT_EQ(trace.texts("result").back(),
              "Pelmora_AddList -> 0 (failed: causes in docs/statuses.md)");
}

struct VerdictCase {
    const char* what;
    const char* fault;
    const char* receive;  // the receive line's start
    const char* verdict;  // the verdict, or its start when the count may vary (not exact)
    bool exact = true;
};

class VerdictPerFault : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictPerFault, NamesWhyTheReplyWasRefused) {
    const VerdictCase& c = GetParam();
    test_support::TestController sim(33);
    sim->set_fault_once(*sim::parse_fault(c.fault));
    TraceFile trace("VENTRIX_TRACE");
    EXPECT_EQ(total(sim.port()), 0);
    const auto received = trace.texts("receive");
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].rfind(c.receive, 0), 0U) << received[0];
    const auto verdicts = trace.texts("verdict");
    ASSERT_EQ(verdicts.size(), 1U);
    if (c.exact) {
        EXPECT_EQ(verdicts[0], c.verdict);
    } else {  // the count of the receive line, whatever it was
        const std::string arrived = received[0].substr(0, received[0].find(' '));
        const std::string counts = arrived + " of 22 bytes";
        if (test_support::TestController::mapped()) {
            // A mapped port's line is a connection, which the server closes or resets.
            const std::string& v = verdicts[0];
            EXPECT_TRUE(v == "the server closed the connection after " + counts ||
                        v.rfind("the connection was reset after " + counts + ": ", 0) == 0)
                << v;
        } else {
            // A simulator serving a device cannot hang its line up: the reply just stops there.
            const std::string verdict = test_support::TestController::linked_pair_wanted()
                                            ? std::string("time-out after ")
                                            : c.verdict;
            EXPECT_EQ(verdicts[0], verdict + counts);
        }
    }
    EXPECT_EQ(trace.texts("result"),
              std::vector<std::string>{
                  "Pelmora_GetRcdTotalNum -> 0 (failed: causes in docs/statuses.md)"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VerdictPerFault,
    testing::Values(
        VerdictCase{"silence", "silence",
                    "0 of 22 bytes:", "the controller did not answer within 2 s"},
        VerdictCase{"cut", "cut:5", "5 of 22 bytes: 96 34 55 22 FF",
                    "time-out after 5 of 22 bytes"},
        VerdictCase{"noise", "noise", "22 of 22 bytes:", "reply rejected: bad start marker"},
        VerdictCase{"wrong_addressee", "wrong-addressee", "22 of 22 bytes: 96 34 55 22 00",
                    "reply rejected: wrong addressee"},
        VerdictCase{"wrong_command", "wrong-command",
                    "22 of 22 bytes:", "reply rejected: wrong command"},
        VerdictCase{"bad_x", "bad-x", "22 of 22 bytes:", "reply rejected: bad X check byte"},
        VerdictCase{"bad_s", "bad-s", "22 of 22 bytes:", "reply rejected: bad S check byte"},
        VerdictCase{"bad_end", "bad-end", "22 of 22 bytes:", "reply rejected: bad end marker"},
        // The hang-up may overtake bytes still in the terminal's queue: some or all of the ten
        // may be lost, and the counts say how many arrived.
        VerdictCase{"vanish", "vanish:10", "", "the line is gone after ", false}),
    test_support::NameFromWhat{});

TEST(VentrixTrace, AnAbsentPortIsNamedAndTheMessageStaysAsItWas) {
    test_support::TestController sim(34);
    TraceFile trace("VENTRIX_TRACE");
    test_support::StderrCapture err;
    EXPECT_EQ(total(sim.port() + 1), 0);
    EXPECT_EQ(err.text(), "错误信息: 打开串口失败!\n");
    const std::string device = sim.dir() + "/COM35";
    EXPECT_EQ(trace.texts("open"), std::vector<std::string>{device});
    EXPECT_EQ(trace.texts("open-failed"),
              std::vector<std::string>{device + ": COM35 does not exist (error 2)"});
    EXPECT_TRUE(trace.texts("send").empty());
}

// A trace that cannot be written: a directory, or a file in a directory that does not exist.
TEST(VentrixTrace, AnUnwritableTraceChangesNothing) {
    test_support::TestController sim(36);
    TraceFile trace("VENTRIX_TRACE");
    const std::filesystem::path dir = trace.dir() / "a-directory";
    std::filesystem::create_directory(dir);
    const std::filesystem::path missing = trace.dir() / "missing" / "trace.log";
    for (const std::filesystem::path& target : {dir, missing}) {
        SCOPED_TRACE(target.string());
        trace.point_at(target.string());
        test_support::StderrCapture err;
        EXPECT_EQ(total(sim.port()), 1);
        EXPECT_EQ(total(sim.port() + 1), 0);
        EXPECT_EQ(err.text(), "错误信息: 打开串口失败!\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(trace.path()));
}

// What a stranger may leave at the trace's path in a shared directory: a FIFO (which would hold
// the call in open), links to a file of someone else's, a dangling link (which would make its
// target). The call runs as without a trace and nothing is written through them.
TEST(VentrixTrace, FifosAndLinksAreSkippedWithoutWaiting) {
    test_support::TestController sim(38);
    TraceFile trace("VENTRIX_TRACE");
    const std::filesystem::path sentinel = trace.dir() / "sentinel";
    std::ofstream(sentinel) << "sentinel\n";
    const std::filesystem::path made = trace.dir() / "made-by-a-link";
    const std::filesystem::path fifo = trace.dir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_symlink(sentinel, trace.dir() / "link");
    std::filesystem::create_hard_link(sentinel, trace.dir() / "hard");
    std::filesystem::create_symlink(made, trace.dir() / "dangling");
    for (const char* name : {"fifo", "link", "hard", "dangling"}) {
        SCOPED_TRACE(name);
        trace.point_at((trace.dir() / name).string());
        EXPECT_EQ(total(sim.port()), 1);
    }
    std::ifstream in(sentinel);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "sentinel\n");
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// "debug" is the debugger's output on Windows; here it is standard error, not a file.
TEST(VentrixTrace, DebugMeansStandardError) {
    test_support::TestController sim(39);
    TraceFile trace("VENTRIX_TRACE");
    trace.point_at("debug");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(trace.dir());
    test_support::StderrCapture err;
    EXPECT_EQ(total(sim.port()), 1);
    const std::string text = err.text();
    std::filesystem::current_path(cwd);
    EXPECT_NE(text.find(" ventrix call Pelmora_GetRcdTotalNum(port=39, addr=1)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" ventrix result Pelmora_GetRcdTotalNum -> 1\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(trace.dir()));
}

TEST(VentrixTrace, WithoutTheVariableNoFileAppears) {
    test_support::TestController sim(37);
    TraceFile trace("VENTRIX_TRACE");
    trace.unset();
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(trace.dir());
    EXPECT_EQ(total(sim.port()), 1);
    trace.point_at("");  // empty is off too
    EXPECT_EQ(total(sim.port()), 1);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(trace.dir()));
}

}  // namespace
