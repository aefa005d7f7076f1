// ventrix-sim --state: what a host changed is there after a restart; a file that is not a
// whole, valid state is refused before anything of it is used, and left as it was.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controller/com_exchange.h"
#include "sim/controller/controller_model.h"
#include "sim/controller/state_file.h"
#include "tests/sim/sim_process.h"
#include "tests/support/param_name.h"

namespace {

namespace fs = std::filesystem;
using sim_test::Child;
using sim_test::counters;
using sim_test::file_text;
using sim_test::TempDir;

// Starts the simulator as a separate process on a state file in a temporary directory, then judges
// it by its replies, its standard error, its exit status and the files it leaves. Tests that talk
// to it use StateRun, which links the terminal under the port's name and points the library at
// that directory, so exchange() and counters() reach this process. Tests of refusals and failed
// saves start a bare Child, since they need no exchange. Exit status 0 stands for an ordered stop,
// 2 for a refused state.
constexpr int kPort = 5;

// Gives 1 for success and 0 for any failure, so callers can assert on it as they do on counters().
// The payload's size is narrowed to one byte, so it must not exceed 255.
int exchange(std::uint8_t command, std::vector<std::uint8_t> payload, std::uint8_t* reply,
             std::uint8_t reply_length) {
    return ventrix::ComExchange(kPort, payload.data(), static_cast<std::uint8_t>(payload.size()),
                                command, 1, reply, reply_length)
                   .ok()
               ? 1
               : 0;
}

class StateRun {
  public:
    StateRun(const TempDir& dir, const std::string& state, std::vector<std::string> more = {})
        : sim_(args(dir, state, std::move(more))) {
        // Waits for the simulator's first line, which names its terminal; the link is not used
        // before this.
        slave_ = sim_.read_line();
        setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    }
    // False also when the simulator ended without printing a line, because slave_ is then empty.
    bool serving() const { return slave_.rfind("/dev/pts/", 0) == 0; }
    // An empty result means no normal exit was seen, which compares unequal to 0 and so fails the
    // caller's check.
    std::optional<int> stop() {
        sim_.signal(SIGTERM);
        return sim_.wait_exit();
    }

  private:
    static std::vector<std::string> args(const TempDir& dir, const std::string& state,
                                         std::vector<std::string> more) {
        // The link is named COM5 for port 5 and lies in the directory that VENTRIX_DEVICE_DIR
        // names.
        std::vector<std::string> a{"--pty", "--link", dir / ("COM" + std::to_string(kPort)),
                                   "--state", state};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    Child sim_;
    std::string slave_;
};

TEST(VentrixSimState, WhatAHostChangedSurvivesARestart) {
    TempDir dir;
    const std::string state = dir / "controller.state";
    std::uint8_t status[1] = {};
    {
        StateRun run(dir, state);
        ASSERT_TRUE(run.serving());
        std::uint8_t reply[11] = {};
        ASSERT_EQ(counters(kPort, 1, reply), 1);
        // Reading the counters is not a change, so no file may exist yet.
        EXPECT_FALSE(fs::exists(state)) << "made on the first change only";

        ASSERT_EQ(exchange(0x4A, {0x00, 0x00, 0x01, 0x00, 0x00}, status, 1), 1);  // record 1
        ASSERT_EQ(exchange(0x51, {0x01, 0xCA, 0xFE, 0x00, 0x01}, status, 1), 1);  // one entry
        ASSERT_EQ(exchange(0x43, {0x00, 26, 12, 23, 19, 30, 0, 3}, status, 1), 1);
        EXPECT_TRUE(fs::exists(state));
        // The first simulator must be gone before the next one starts, since a state in use is
        // refused.
        EXPECT_EQ(run.stop(), 0);
    }
    // If the seed won, the count below would be 0 instead of 4.
    StateRun again(dir, state, {"--records", "0"});  // the kept state wins over a seed
    ASSERT_TRUE(again.serving());
    std::uint8_t reply[11] = {};
    ASSERT_EQ(counters(kPort, 1, reply), 1);
    EXPECT_EQ(reply[2], 4);   // five records, one deleted
    EXPECT_EQ(reply[10], 1);  // one list entry
    std::uint8_t clock[8] = {};
    ASSERT_EQ(exchange(0x34, {}, clock, 8), 1);
    // Byte 0 of the reply is skipped; the seven after it must equal those sent after the leading
    // 0x00 of command 0x43.
    EXPECT_EQ(std::vector<std::uint8_t>(clock + 1, clock + 8),
              (std::vector<std::uint8_t>{26, 12, 23, 19, 30, 0, 3}));
    std::uint8_t record[19] = {};
    ASSERT_EQ(exchange(0x32, {0x00, 0x00, 0x01}, record, 19), 1);
    const sim::Record third = sim::ControllerModel::make_record(2);
    // With index 1 deleted, the later records move down one, so asking for index 1 now yields
    // make_record(2). The record starts after four leading reply bytes.
    EXPECT_TRUE(std::equal(third.begin(), third.end(), record + 4));  // what was index 2
    EXPECT_EQ(again.stop(), 0);
}

// Two simulators on one state would each save its own copy over the other's changes: the
// second is refused while the first runs.
TEST(VentrixSimState, ASecondSimulatorOnTheStateIsRefused) {
    TempDir dir;
    const std::string state = dir / "controller.state";
    StateRun first(dir, state);
    // The second simulator may start only once the first is known to hold the state.
    ASSERT_TRUE(first.serving());
    Child second({"--pty", "--state", state});
    ASSERT_TRUE(second.started());
    const std::string errors = second.read_errors();
    EXPECT_EQ(second.wait_exit(), 2);
    EXPECT_NE(errors.find(state + " is in use by another simulator"), std::string::npos) << errors;
    std::uint8_t status[1] = {};
    // Shows that the first still serves after the refusal, and makes the change that brings the
    // state file into being for the listing below.
    ASSERT_EQ(exchange(0x4A, {0x00, 0x00, 0x01, 0x00, 0x00}, status, 1), 1);
    EXPECT_EQ(first.stop(), 0);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        left.push_back(e.path().filename().string());
    }
    // Neither the COM5 link nor any helper file may remain beside the state after a stop.
    EXPECT_EQ(left, std::vector<std::string>{"controller.state"});
}

// A save that fails (the state's directory is gone) is said on standard error, not only in a
// log the user may not keep.
TEST(VentrixSimState, AFailedSaveIsSaidOnStandardError) {
    TempDir dir;
    fs::create_directory(dir / "kept");
    const std::string state = dir / "kept/controller.state";
    Child sim({"--pty", "--state", state, "--control", dir / "control"});
    ASSERT_TRUE(sim.started());
    ASSERT_EQ(sim.read_line().rfind("/dev/pts/", 0), 0U);
    // Done only after the terminal line was read, so start-up still finds the directory. The
    // control path lies outside it and survives.
    fs::remove_all(dir / "kept");
    sim_test::send_control(dir / "control", "records 3\nquit\n");
    const std::string errors = sim.read_errors();
    // The failed save does not alter the exit status, so standard error is where this test looks
    // for it.
    EXPECT_EQ(sim.wait_exit(), 0);
    EXPECT_NE(errors.find("state not saved: cannot make a temporary file beside " + state),
              std::string::npos)
        << errors;
}

// One row of the table: what names the case, make puts the bad state at the path, and says is text
// the refusal must contain.
struct BadStateCase {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* says;
};

// A default controller's state, encoded; cases spoil it in one respect so that nothing else can
// cause the refusal.
std::vector<std::uint8_t> valid_state() {
    return sim::encode_state(sim::ControllerModel{}.state());
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // simulator starts.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

class BadStateFile : public testing::TestWithParam<BadStateCase> {};

TEST_P(BadStateFile, IsRefusedAndLeftAsItWas) {
    TempDir dir;
    const std::string state = dir / "controller.state";
    GetParam().make(state);
    // A directory has no text to compare; the check at the end is skipped for it.
    const std::string before = fs::is_regular_file(state) ? file_text(state) : "";
    Child sim({"--pty", "--state", state});
    ASSERT_TRUE(sim.started());
    const std::string errors = sim.read_errors();
    EXPECT_EQ(sim.wait_exit(), 2);
    EXPECT_NE(errors.find("state file " + state), std::string::npos) << errors;
    EXPECT_NE(errors.find(GetParam().says), std::string::npos) << errors;
    if (fs::is_regular_file(state)) {
        EXPECT_EQ(file_text(state), before);
    }
}

// The expected texts differ from case to case, so a refusal for another reason fails the test.
INSTANTIATE_TEST_SUITE_P(
    Table, BadStateFile,
    testing::Values(
        BadStateCase{"not a state file",
                     [](const std::string& p) { std::ofstream(p) << "important text\n"; },
                     "wrong magic"},
        BadStateCase{"truncated",
                     [](const std::string& p) {
                         auto b = valid_state();
                         // One byte short with the beginning intact, so the magic passes and the
                         // size is what is wrong.
                         b.pop_back();
                         write_bytes(p, b);
                     },
                     "size"},
        BadStateCase{"empty", [](const std::string& p) { write_bytes(p, {}); }, "too short"},
        BadStateCase{"10 MB",
                     [](const std::string& p) {
                         auto b = valid_state();
                         // Pads the valid state with zeros up to 10,000,000 bytes, the figure the
                         // message must quote.
                         b.resize(10'000'000);
                         write_bytes(p, b);
                     },
                     "size 10000000 bytes"},
        BadStateCase{"a directory", [](const std::string& p) { fs::create_directory(p); },
                     "not a regular file"}),
    test_support::NameFromWhat{});

}  // namespace
