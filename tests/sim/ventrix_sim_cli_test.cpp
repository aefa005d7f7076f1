// ventrix-sim as a separate process, driven the way the Wine tests and the demo drive it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "controller/read_budget.h"
#include "tests/sim/sim_process.h"
#include "tests/support/linked_pair.h"
#include "tests/support/log_stamps.h"

namespace {

using sim_test::Child;
using sim_test::counters;
using sim_test::file_text;
using sim_test::send_control;
using sim_test::TempDir;

TEST(VentrixSimProgram, HelpDocumentsTheInterface) {
    Child sim({"--help"});
    ASSERT_TRUE(sim.started());
    // Read to the end before waiting for the exit, so a help text larger than the pipe holds
    // cannot leave the child blocked in its write.
    const std::string help = sim.read_all();
    EXPECT_EQ(sim.wait_exit(), 0);
    for (const char* word :
         {"--pty", "--link", "--address", "--log", "--fault", "--control", "--records",
          "fault-once", "clear", "reset", "records N", "quit", "cut:N", "vanish:N", "slow:N",
          "chunked[:N]", "VENTRIX_DEVICE_DIR", "dosdevices"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

TEST(VentrixSimProgram, RefusesBadArguments) {
    // The first element spells out its type because the loop deduces the list's element type from
    // it; bare inner braces give it nothing to deduce from. 256 is one more than a byte can hold.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--pty", "--fault", "explode"},
                                                 {"--pty", "--address", "256"},
                                                 {"--pty", "--bogus"},
                                                 {"--pty", "--link"},
                                                 {"--pty", "--records", "-3"},
                                                 {"--pty", "--device", "/dev/null"},
                                                 {"--device", "x", "--link", "y"}}) {
        Child sim(args);
        ASSERT_TRUE(sim.started());
        // An empty vector has no back(), so the case without arguments prints an empty label.
        EXPECT_EQ(sim.wait_exit(), 2) << (args.empty() ? "" : args.back());
    }
}

// The command line is read as the tools read theirs: the grammar's words for what it refuses,
// options in any order, a value after '=' or as the next word.
TEST(VentrixSimProgram, ReadsItsCommandLineAsTheToolsDo) {
    for (const auto& [args, says] :
         {std::pair<std::vector<std::string>, std::string>{
              {"--pty", "--bogus"}, "ventrix-sim: unknown option '--bogus' (see --help)\n"},
          {{"--pty", "COM3"}, "ventrix-sim: unexpected argument 'COM3' (see --help)\n"},
          {{"--pty", "--json"}, "ventrix-sim: unknown option '--json' (see --help)\n"},
          {{"--pty=yes"}, "ventrix-sim: --pty takes no value\n"},
          {{"--pty", "--log"}, "ventrix-sim: --log needs a value\n"},
          {{"--log=a", "--pty", "--log", "b"}, "ventrix-sim: --log is given more than once\n"}}) {
        Child sim(args);
        ASSERT_TRUE(sim.started());
        // The whole of standard error is compared, so a second message or a usage text after the
        // first line would fail the case.
        EXPECT_EQ(sim.read_errors(), says);
        EXPECT_EQ(sim.wait_exit(), 2) << says;
    }
    TempDir dir;
    // Good arguments in mixed order, with both ways of giving a value and a hexadecimal address.
    // The host then asks address 3 on COM3 and must see the two records.
    Child sim({"--records=2", "--link", dir / "COM3", "--address=0x03", "--pty"});
    ASSERT_TRUE(sim.started());
    // The first line of output is the sign that the simulator is ready; the host must not open
    // COM3 before it.
    ASSERT_FALSE(sim.read_line().empty());
    // The exchange runs in this process, so the directory is set here. The final 1 replaces a
    // value left by an earlier test, whose directory is a different one.
    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    std::uint8_t reply[11] = {};
    EXPECT_EQ(counters(3, 3, reply), 1);
    EXPECT_EQ(reply[2], 2);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
}

TEST(VentrixSimProgram, ServesThroughItsLinkAndCleansUpOnSigterm) {
    TempDir dir;
    Child sim({"--pty", "--link", dir / "COM3", "--address", "3", "--log", dir / "log"});
    ASSERT_TRUE(sim.started());
    const std::string slave = sim.read_line();
    ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0U) << slave;
    EXPECT_EQ(std::filesystem::read_symlink(dir / "COM3"), slave);

    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    std::uint8_t reply[11] = {};
    EXPECT_EQ(counters(3, 3, reply), 1);
    // The count is in the first three bytes of the data, high byte first: the reply logged below
    // carries 00 00 05 after its length 0B, so index 2 holds the 5.
    EXPECT_EQ(reply[2], 5);

    sim.signal(SIGTERM);
    // The log is read only after the exit, when the simulator can write no more to it.
    EXPECT_EQ(sim.wait_exit(), 0);
    // symlink_status looks at the link itself. A plain exists() follows it, and would call a
    // leftover link absent once its terminal is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "COM3")));
    const auto log = test_support::unstamped(file_text(dir / "log"));
    EXPECT_TRUE(log.every_line_stamped) << file_text(dir / "log");
    // The host's request goes to address 03 from FF, and the reply carries the two the other way
    // round.
    EXPECT_EQ(log.text,
              "req 96 34 55 22 03 FF 36 00 00 00 83\n"
              "rep 96 34 55 22 FF 03 36 0B 00 00 05 00 00 0B B8 00 00 00 00 B6 7E 83\n");
}

// Each log line carries the time it happened: a reply slowed by 600 ms is logged that much
// after its request (a time of day: the test does not run across midnight).
TEST(VentrixSimProgram, TheLogsTimesAreWhenTheFramesWent) {
    TempDir dir;
    // A reply held back for 30 % of the read budget of the core this program links.
    const int budget = ventrix::read_budget_ms();
    // Taken from the budget so that the reply is clearly late yet arrives before the host gives
    // up. A budget of 2000 ms gives a delay of 600 ms, and the gap in the log must then be at
    // least 590 ms and under 1900 ms.
    const int slow = budget * 3 / 10;
    Child sim({"--pty", "--link", dir / "COM3", "--fault",
               std::string("slow:") + std::to_string(slow), "--log", dir / "log"});
    ASSERT_TRUE(sim.started());
    ASSERT_FALSE(sim.read_line().empty());
    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    std::uint8_t reply[11] = {};
    EXPECT_EQ(counters(3, 1, reply), 1);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    const auto log = test_support::unstamped(file_text(dir / "log"));
    ASSERT_TRUE(log.every_line_stamped) << file_text(dir / "log");
    ASSERT_EQ(log.ms.size(), 3U) << file_text(dir / "log");  // the note of the fault, req, rep
    // Index 0 is the note of the fault, 1 the request and 2 the reply. Ten milliseconds are
    // allowed for rounding and timer differences.
    EXPECT_GE(log.ms[2] - log.ms[1], slow - 10) << file_text(dir / "log");
    EXPECT_LT(log.ms[2] - log.ms[1], budget * 95 / 100) << file_text(dir / "log");
}

TEST(VentrixSimProgram, StopsOnSigint) {
    Child sim({"--pty"});
    ASSERT_TRUE(sim.started());
    // Waits for the first line, so the signal reaches a simulator that is serving and not one
    // still starting up.
    ASSERT_FALSE(sim.read_line().empty());
    sim.signal(SIGINT);
    EXPECT_EQ(sim.wait_exit(), 0);
}

// Control lines written before a request is sent apply to that request, with no pause between.
TEST(VentrixSimProgram, AppliesControlLinesBeforeTheNextRequest) {
    TempDir dir;
    const std::string fifo = dir / "control";
    Child sim({"--pty", "--link", dir / "COM4", "--control", fifo, "--fault", "bad-x"});
    ASSERT_TRUE(sim.started());
    ASSERT_FALSE(sim.read_line().empty());
    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    std::uint8_t reply[11] = {};

    EXPECT_EQ(counters(4, 1, reply), 0);  // the standing fault from the command line
    // A one-time fault of "none" stands in for the standing fault during a single request, so the
    // next call succeeds and the one after it fails again.
    send_control(fifo, "fault-once none\n");
    EXPECT_EQ(counters(4, 1, reply), 1);
    EXPECT_EQ(counters(4, 1, reply), 0);
    // Two lines in one write: both must be applied before the next request, which then succeeds
    // and reports no records.
    send_control(fifo, "clear\nrecords 0\n");
    EXPECT_EQ(counters(4, 1, reply), 1);
    EXPECT_EQ(reply[2], 0);
    // With no standing fault left, only the first of the next two calls fails.
    send_control(fifo, "fault-once wrong-command\n");
    EXPECT_EQ(counters(4, 1, reply), 0);
    EXPECT_EQ(counters(4, 1, reply), 1);
    send_control(fifo, "reset\n");  // five records and the standing fault again
    EXPECT_EQ(counters(4, 1, reply), 0);
    send_control(fifo, "clear\n");
    EXPECT_EQ(counters(4, 1, reply), 1);
    EXPECT_EQ(reply[2], 5);

    send_control(fifo, "quit\n");
    EXPECT_EQ(sim.wait_exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(fifo)));
}

// Whether another opener could take the device: the simulator holds it with flock.
bool lockable(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming this process's controlling one, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // A failed open counts as not lockable too. LOCK_NB makes flock return at once when another
    // opener holds the lock, and closing the descriptor gives up a lock taken here.
    const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return locked;
}

// One end of a linked pair as the simulator's device, the other as the host's COM6.
TEST(VentrixSimProgram, ServesADeviceHeldExclusively) {
    TempDir dir;
    test_support::LinkedPair pair(dir.path());
    // The host finds its port by name in the device directory, so the other end of the pair is
    // linked there as COM6.
    std::filesystem::create_symlink(pair.host_device(), dir / "COM6");
    Child sim({"--device", pair.sim_end(), "--log", dir / "log"});
    ASSERT_TRUE(sim.started());
    EXPECT_EQ(sim.read_line(), pair.sim_end());
    EXPECT_FALSE(lockable(pair.sim_end()));

    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    std::uint8_t reply[11] = {};
    ASSERT_EQ(counters(6, 1, reply), 1);
    EXPECT_EQ(reply[2], 5);

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    EXPECT_TRUE(lockable(pair.sim_end()));
    // rfind with position 0 matches only at the very start, so the request must be the first thing
    // in the log.
    EXPECT_EQ(
        test_support::unstamped(file_text(dir / "log")).text.rfind("req 96 34 55 22 01 FF 36", 0),
        0U);
}

TEST(VentrixSimProgram, RefusesADeviceThatIsNoTerminalOrIsHeld) {
    TempDir dir;
    std::ofstream(dir / "ttyUSB0") << "not a device\n";
    test_support::LinkedPair pair(dir.path());
    // This descriptor must stay open through the loop, since closing it would release the lock
    // that the second case depends on.
    const int holder = open(pair.sim_end().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    for (const auto& [device, says] :
         {std::pair<std::string, std::string>{dir / "ttyUSB0", "is not a serial device"},
          {pair.sim_end(), "is in use by another program"}}) {
        Child sim({"--device", device});
        ASSERT_TRUE(sim.started());
        const std::string errors = sim.read_errors();
        EXPECT_EQ(sim.wait_exit(), 2);
        EXPECT_NE(errors.find(says), std::string::npos) << errors;
    }
    close(holder);
    // The refused file must be unchanged: it was turned down before anything was written to it.
    EXPECT_EQ(file_text(dir / "ttyUSB0"), "not a device\n");
}

}  // namespace
