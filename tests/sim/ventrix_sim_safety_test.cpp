// ventrix-sim against paths that hold something it did not make, and against input that is
// out of range, too long or not text. Every path lies in a directory the test made.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sim/controller/controller_model.h"
#include "sim/controller/state_file.h"
#include "tests/sim/sim_process.h"
#include "tests/support/param_name.h"

namespace {

namespace fs = std::filesystem;
using sim_test::Child;
using sim_test::counters;
using sim_test::file_text;
using sim_test::send_control;
using sim_test::TempDir;

// What a directory holds, entry by entry: kind and contents or target, so any change shows.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    // The iterator goes down into real directories but by default does not follow links to
    // directories, so the walk stays inside dir.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir);
        // symlink_status does not follow links. A dangling link, such as one to a closed terminal,
        // is then still recorded as a link with its target.
        const fs::file_status st = e.symlink_status();
        if (fs::is_symlink(st)) {
            out[name] = "link " + fs::read_symlink(e.path()).string();
        } else if (fs::is_regular_file(st)) {
            out[name] = "file " + file_text(e.path());
        } else if (fs::is_directory(st)) {
            out[name] = "dir";
        } else if (fs::is_fifo(st)) {
            // A FIFO is recorded by kind alone. Opening it to read would block until some writer
            // came.
            out[name] = "fifo";
        } else {
            out[name] = "other";
        }
    }
    return out;
}

void write_file(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a child process is started. An existing file is overwritten.
    std::ofstream(path) << text;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// One thing already lying at the path given to an option. make puts it there before the simulator
// starts, and what also names the test through NameFromWhat.
struct HeldPathCase {
    const char* what;
    const char* option;
    std::function<void(const std::string& path, const TempDir& dir)> make;
};

class PathsItDidNotMake : public testing::TestWithParam<HeldPathCase> {};

// Start-up must fail with status 2, name the path and say that it was not replaced. Comparing
// whole snapshots also catches a stray lock file or a change to something beside the path.
TEST_P(PathsItDidNotMake, AreRefusedAndLeftAsTheyWere) {
    TempDir dir;
    const std::string path = dir / "COM3";
    GetParam().make(path, dir);
    const auto before = snapshot(dir.path());

    Child sim({"--pty", GetParam().option, path});
    ASSERT_TRUE(sim.started());
    const std::string errors = sim.read_errors();
    EXPECT_EQ(sim.wait_exit(), 2);
    EXPECT_NE(errors.find(path), std::string::npos) << errors;
    EXPECT_NE(errors.find("not replaced"), std::string::npos) << errors;
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathsItDidNotMake,
    testing::Values(
        HeldPathCase{"link over a regular file", "--link",
                     [](const std::string& p, const TempDir&) { write_file(p, "important\n"); }},
        HeldPathCase{"link over a directory", "--link",
                     [](const std::string& p, const TempDir&) {
                         // The file inside makes a cleared or recreated directory visible: the
                         // snapshot holds "COM3" as "dir" and "COM3/inside" as "file kept\n".
                         fs::create_directory(p);
                         write_file(p + "/inside", "kept\n");
                     }},
        HeldPathCase{"link over a link to another file", "--link",
                     [](const std::string& p, const TempDir& d) {
                         // The target is an ordinary file, so this link is someone's own. Links to
                         // a terminal or a serial port are taken over instead, as the
                         // VentrixSimLink tests show.
                         write_file(d / "other", "other\n");
                         fs::create_symlink(d / "other", p);
                     }},
        HeldPathCase{"link over a FIFO", "--link",
                     [](const std::string& p, const TempDir&) { mkfifo(p.c_str(), 0600); }},
        HeldPathCase{"control over a regular file", "--control",
                     [](const std::string& p, const TempDir&) { write_file(p, "important\n"); }},
        HeldPathCase{"control over a directory", "--control",
                     [](const std::string& p, const TempDir&) { fs::create_directory(p); }}),
    test_support::NameFromWhat{});

// Starts a simulator on path and waits for its slave path.
std::string started(Child& sim) {
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns a string. Callers get the slave path, or go on with the failure recorded.
    EXPECT_TRUE(sim.started());
    return sim.read_line();
}

TEST(VentrixSimLink, ASecondSimulatorIsRefusedWhileTheFirstHoldsTheLink) {
    TempDir dir;
    const std::string link = dir / "COM3";
    Child first({"--pty", "--link", link});
    const std::string slave = started(first);
    ASSERT_EQ(fs::read_symlink(link), slave);

    // The first simulator is already serving, since started() has read its path. The second
    // therefore meets a link in use, not one still being made.
    Child second({"--pty", "--link", link});
    ASSERT_TRUE(second.started());
    const std::string errors = second.read_errors();
    EXPECT_EQ(second.wait_exit(), 2);
    EXPECT_NE(errors.find("in use by another simulator"), std::string::npos) << errors;
    EXPECT_EQ(fs::read_symlink(link), slave);  // the first still serves through it
    // A request sent after the refusal shows that the first simulator still answers, beyond its
    // link being unchanged.
    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    std::uint8_t reply[11] = {};
    EXPECT_EQ(counters(3, 1, reply), 1);

    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(), 0);
    EXPECT_TRUE(snapshot(dir.path()).empty());  // link and lock file gone
}

TEST(VentrixSimLink, ReplacesAStaleLinkAndLeavesOneThatIsNoLongerItsOwn) {
    TempDir dir;
    const std::string link = dir / "COM3";
    fs::create_symlink("/dev/pts/999999", link);  // left by a simulator that was killed
    Child sim({"--pty", "--link", link});
    const std::string slave = started(sim);
    // The old target lies under /dev/pts, so the link counts as left over and is pointed at the
    // new terminal without complaint.
    EXPECT_EQ(fs::read_symlink(link), slave);

    fs::remove(link);  // someone else puts their own file there while it runs
    write_file(link, "theirs\n");
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    // The map must match in full: the foreign file keeps its text, and the simulator's own lock
    // file is gone although its link was no longer there to remove.
    EXPECT_EQ(snapshot(dir.path()),
              (std::map<std::string, std::string>{{"COM3", "file theirs\n"}}));
}

// Wine keeps dosdevices/com1 and up as links to the serial ports: one is taken over while the
// simulator runs and put back afterwards.
TEST(VentrixSimLink, PutsBackTheSerialPortLinkItTookOver) {
    TempDir dir;
    const std::string link = dir / "com3";
    // A symbolic link is just text, so the test needs no real /dev/ttyS2 on the machine.
    fs::create_symlink("/dev/ttyS2", link);
    Child sim({"--pty", "--link", link});
    const std::string slave = started(sim);
    EXPECT_EQ(fs::read_symlink(link), slave);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    // Unlike a stale terminal link, which is not restored, this one returns with its old target,
    // and no lock file stays beside it.
    EXPECT_EQ(snapshot(dir.path()),
              (std::map<std::string, std::string>{{"com3", "link /dev/ttyS2"}}));
}

// After a SIGKILL the link points at a dead terminal and the lock file is left. The next
// simulator takes the stale link over and, from what the lock file kept, puts the serial port
// link back at its own end.
TEST(VentrixSimLink, PutsBackTheSerialPortLinkAfterAKilledSimulator) {
    TempDir dir;
    const std::string link = dir / "com3";
    fs::create_symlink("/dev/ttyS2", link);
    {
        Child killed({"--pty", "--link", link});
        started(killed);
        // SIGKILL cannot be caught, so no clean-up code runs and the link and lock file stay
        // behind.
        killed.signal(SIGKILL);
        // The process must be gone before the next one starts, or that one could be refused
        // because the link is still in use. The status is ignored, as a killed process has no
        // normal exit.
        killed.wait_exit();
    }
    // Checks the setup: the link must still point at the dead terminal, otherwise the rest would
    // prove nothing about recovery.
    ASSERT_EQ(fs::read_symlink(link).string().rfind("/dev/pts/", 0), 0U);
    Child next({"--pty", "--link", link});
    const std::string slave = started(next);
    EXPECT_EQ(fs::read_symlink(link), slave);
    next.signal(SIGTERM);
    EXPECT_EQ(next.wait_exit(), 0);
    // The target has to be the serial port and not the dead terminal that next found in the link.
    // The name is passed from one run to the next by way of the lock file.
    EXPECT_EQ(snapshot(dir.path()),
              (std::map<std::string, std::string>{{"com3", "link /dev/ttyS2"}}));
}

// Files of the user's own beside the link: an empty COM3.lock is theirs and stays; a file at
// the simulator's lock file name that it did not make is refused, never removed.
TEST(VentrixSimLink, LeavesTheUsersOwnFilesBesideTheLink) {
    TempDir dir;
    const std::string link = dir / "COM3";
    write_file(dir / "COM3.lock", "");
    {
        // The block ends the first simulator's life before the second part plants a file under the
        // lock name.
        Child sim({"--pty", "--link", link});
        started(sim);
        sim.signal(SIGTERM);
        EXPECT_EQ(sim.wait_exit(), 0);
    }
    // The value is "file " with nothing after the space: a regular file with no contents. The
    // simulator's link and its own lock file are gone.
    EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"COM3.lock", "file "}}));

    // The name alone does not make it the simulator's lock file. An empty file there lacks what
    // its own would hold, so it must refuse to start and must not adopt or delete it.
    write_file(dir / ".COM3.ventrix-sim-lock", "");
    const auto before = snapshot(dir.path());
    Child sim({"--pty", "--link", link});
    ASSERT_TRUE(sim.started());
    const std::string errors = sim.read_errors();
    EXPECT_EQ(sim.wait_exit(), 2);
    EXPECT_NE(errors.find("is not a lock file of ours"), std::string::npos) << errors;
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(VentrixSimControl, ASecondSimulatorIsRefusedWhileTheFirstReadsTheFifo) {
    TempDir dir;
    const std::string fifo = dir / "control";
    Child first({"--pty", "--control", fifo, "--log", dir / "first.log"});
    started(first);
    // The second simulator shares nothing with the first but the FIFO, so the refusal can come
    // from that alone.
    Child second({"--pty", "--control", fifo});
    ASSERT_TRUE(second.started());
    const std::string errors = second.read_errors();
    EXPECT_EQ(second.wait_exit(), 2);
    EXPECT_NE(errors.find("in use by another simulator"), std::string::npos) << errors;
    // The first still reads its FIFO.
    send_control(fifo, "records 3\n");
    // No request is sent here to wait on, so the log is polled every 20 ms until the command turns
    // up. After 5 seconds the loop gives up and the check below reports the failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (file_text(dir / "first.log").find("records 3") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(file_text(dir / "first.log").find("records 3"), std::string::npos);
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(), 0);
    // first.log rightly remains in the directory, so the FIFO is looked up by name instead of
    // expecting an empty snapshot.
    EXPECT_EQ(snapshot(dir.path()).count("control"), 0U);
}

// --log never truncates nor writes through a link, and never takes the state file.
struct LogPathCase {
    const char* what;
    // Prepares the directory before the start. It gets the log path and the directory, as some
    // rows link to the sentinel file and one writes the state file instead.
    std::function<void(const std::string& log, const TempDir& dir)> make;
    const char* says;
    bool log_at_state = false;  // --log names the --state file
};

class LogPathsItMayNotWrite : public testing::TestWithParam<LogPathCase> {};

TEST_P(LogPathsItMayNotWrite, AreRefusedAndLeftAsTheyWere) {
    TempDir dir;
    const std::string log = dir / "sim.log";
    const std::string state = dir / "controller.state";
    // Both link rows point the log at this file. A single byte written through either link would
    // change its text in the snapshot.
    write_file(dir / "sentinel", "sentinel\n");
    GetParam().make(log, dir);
    const auto before = snapshot(dir.path());
    // --state is given in each case. Where no state file existed beforehand, the snapshot
    // comparison also proves that a refused log path stops the start before one is created.
    Child sim({"--pty", "--state", state, "--log", GetParam().log_at_state ? state : log});
    ASSERT_TRUE(sim.started());
    const std::string errors = sim.read_errors();
    EXPECT_EQ(sim.wait_exit(), 2);
    EXPECT_NE(errors.find(GetParam().says), std::string::npos) << errors;
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogPathsItMayNotWrite,
    testing::Values(
        LogPathCase{
            "a symbolic link",
            [](const std::string& p, const TempDir& d) { fs::create_symlink(d / "sentinel", p); },
            "is a symbolic link"},
        LogPathCase{
            "a hard link",
            [](const std::string& p, const TempDir& d) { fs::create_hard_link(d / "sentinel", p); },
            "has another name"},
        LogPathCase{"a FIFO", [](const std::string& p, const TempDir&) { mkfifo(p.c_str(), 0600); },
                    "is not a regular file"},
        LogPathCase{"the state file",
                    [](const std::string&, const TempDir& d) {
                        // The file holds a properly encoded state of a fresh model, so the refusal
                        // must come from the log naming the same file and not from unreadable
                        // contents.
                        write_bytes(d / "controller.state",
                                    sim::encode_state(sim::ControllerModel{}.state()));
                    },
                    "is the state file", true}),
    test_support::NameFromWhat{});

TEST(VentrixSimLog, AppendsToAnExistingLog) {
    TempDir dir;
    const std::string log = dir / "sim.log";
    write_file(log, "note an earlier run\n");
    Child sim({"--pty", "--log", log, "--control", dir / "control"});
    started(sim);
    send_control(dir / "control", "records 2\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (file_text(log).find("records 2") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    const std::string text = file_text(log);
    // The old text must still be at the very start of the file: the new entries were added after
    // it, and nothing was truncated.
    EXPECT_EQ(text.rfind("note an earlier run\n", 0), 0U) << text;
    EXPECT_NE(text.find("records 2"), std::string::npos) << text;
}

TEST(VentrixSimControl, RemovesOnlyTheFifoItMade) {
    TempDir dir;
    const std::string fifo = dir / "control";
    mkfifo(fifo.c_str(), 0600);  // a FIFO holds nothing: it may be replaced
    Child sim({"--pty", "--control", fifo});
    // Waiting for the path makes sure that the simulator has put its own FIFO in place before the
    // test takes it away.
    started(sim);
    fs::remove(fifo);
    // The new FIFO has the same path, kind and mode as the old one. A check by name or type on
    // exit would delete it, so the simulator has to recognise the very file it made.
    mkfifo(fifo.c_str(), 0600);  // not the one it made
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

// Arguments added after --pty, and the text the refusal must contain. Despite the name, rows also
// cover repeated, overlong and unprintable values.
struct RangeCase {
    const char* what;
    std::vector<std::string> args;
    const char* says;
};

class OutOfRangeOption : public testing::TestWithParam<RangeCase> {};

TEST_P(OutOfRangeOption, IsRefusedWithTheRange) {
    std::vector<std::string> args{"--pty"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Child sim(args);
    ASSERT_TRUE(sim.started());
    const std::string errors = sim.read_errors();
    EXPECT_EQ(sim.wait_exit(), 2);
    EXPECT_NE(errors.find(GetParam().says), std::string::npos) << errors;
    // The longest row passes 100000 bytes, yet the whole message stays under 1000, so a huge
    // argument cannot flood the terminal.
    EXPECT_LT(errors.size(), 1000U) << "an argument is echoed cut";
    // Allows newline and 0x20 to 0x7E. Bytes from 0x80 up fail whether char is signed, being
    // negative, or unsigned, being above 0x7E.
    EXPECT_TRUE(std::all_of(errors.begin(), errors.end(),
                            [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutOfRangeOption,
    testing::Values(
        RangeCase{"records", {"--records", "5000"}, "out of range 0-4000"},
        RangeCase{
            "records overflow", {"--records", "99999999999999999999999"}, "out of range 0-4000"},
        RangeCase{"corrupt", {"--fault", "corrupt:1000"}, "out of range 0-32"},
        RangeCase{"slow", {"--fault", "slow:999999999"}, "out of range 0-60000"},
        RangeCase{"chunked", {"--fault", "chunked:0"}, "out of range 1-33"},
        RangeCase{"repeated", {"--records", "1", "--records", "2"}, "given more than once"},
        RangeCase{"long and binary",
                  {"--fault", std::string(100000, '\x01')},
                  "value too long for --fault: \\x01\\x01"},
        RangeCase{"binary", {"--fault", std::string(300, '\x02')}, "bad fault \\x02\\x02"}),
    test_support::NameFromWhat{});

// Control input that is out of range, too long or not text changes nothing and is noted in
// a log that stays plain text.
TEST(VentrixSimControl, RefusesBadLinesAndKeepsTheLogPlain) {
    TempDir dir;
    const std::string fifo = dir / "control";
    Child sim({"--pty", "--link", dir / "COM4", "--control", fifo, "--log", dir / "log"});
    started(sim);
    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);

    // Cut at 4096 bytes, the long line would still read as "fault silence".
    send_control(fifo,
                 "records 5000\nfault corrupt:1000\nfault slow:999999999\n"
                 "fault silence" +
                     std::string(std::size_t{10} << 20, ' ') + "\n\x01\xFFzap\n");
    std::uint8_t reply[11] = {};
    // The call also proves that the simulator is still answering after 10 MiB of padding. Control
    // text written before a request is dealt with before it, so no pause is needed.
    ASSERT_EQ(counters(4, 1, reply), 1);
    EXPECT_EQ(reply[2], 5);  // records not reseeded, no fault set

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    // The log is read after the exit, so no entry can still be on its way.
    const std::string log = file_text(dir / "log");
    for (const char* says : {"'records 5000': records: out of range 0-4000",
                             "'fault corrupt:1000': corrupt: out of range 0-32",
                             "'fault slow:999999999': slow: out of range 0-60000",
                             "refused a line longer than 4096 bytes", "'\\x01\\xFFzap'"}) {
        EXPECT_NE(log.find(says), std::string::npos) << says << "\n" << log;
    }
    // The overlong line is noted without its text: quoting even a small part of its 10 MiB of
    // spaces would break this limit.
    EXPECT_LT(log.size(), 2000U);
    EXPECT_TRUE(std::all_of(log.begin(), log.end(),
                            [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }));
}

// A line ends where its writer closes the FIFO, so the next writer's text is a line of its own.
TEST(VentrixSimControl, EndsALineWhereItsWriterCloses) {
    TempDir dir;
    const std::string fifo = dir / "control";
    Child sim({"--pty", "--link", dir / "COM4", "--control", fifo});
    started(sim);
    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    std::uint8_t reply[11] = {};

    // There is no newline, so closing the FIFO is what completes the command. If it did not, the
    // count would still be 5.
    send_control(fifo, "records 3");
    ASSERT_EQ(counters(4, 1, reply), 1);
    EXPECT_EQ(reply[2], 3);
    // Had the earlier text been kept waiting, the two would join as "records 3fault-once silence"
    // and neither would be obeyed.
    send_control(fifo, "fault-once silence");
    EXPECT_EQ(counters(4, 1, reply), 0);
    // Both endings in one write: the newline ends "records 2" and the close ends "records 1". They
    // apply in order, so the count is 1; a lost last line would leave 2. The silence was used up
    // by the call before, so this one is answered.
    send_control(fifo, "records 2\nrecords 1");
    ASSERT_EQ(counters(4, 1, reply), 1);
    EXPECT_EQ(reply[2], 1);
}

}  // namespace
