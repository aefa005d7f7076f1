// ventrix-sim --replay against captures it must refuse: the whole file is read before anything
// is served, so a refused one exits 2 with the line and the reason, before the line is opened
// or its link made. Every file lies in a directory the test made.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "tests/sim/sim_process.h"
#include "tests/support/param_name.h"

namespace {

namespace fs = std::filesystem;
using sim_test::Child;
using sim_test::TempDir;

const std::string kHead = "ventrix-capture 1\n";
const std::string kRequest = "0.000 > 96 34 55 22 01 FF 36 00 00 00 83\n";

void write_file(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // case resizes it or the simulator reads it.
    std::ofstream(path, std::ios::binary) << text;
}

struct HostileCase {
    // A case makes whatever stands at path, which need not be a regular file; dir gives it room
    // for a second file, such as the target of a link.
    const char* what;
    std::function<void(const std::string& path, const TempDir& dir)> make;
    const char* said;  // a part of the message: the line and the reason
};

class HostileCaptures : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileCaptures, AreRefusedBeforeAnythingIsServed) {
    TempDir dir;
    const std::string capture = dir / "site.capture";
    GetParam().make(capture, dir);

    Child sim({"--pty", "--link", dir / "COM9", "--replay", capture});
    ASSERT_TRUE(sim.started());
    std::string out;
    std::string errors;
    // Both pipes are read before the wait, so the child cannot block on a full one while the test
    // waits for its exit.
    sim.read_both(out, errors);
    EXPECT_EQ(sim.wait(), 2);
    EXPECT_NE(errors.find(GetParam().said), std::string::npos) << errors;
    // With --pty the simulator prints its terminal's name once it serves, so empty output shows
    // that it never got that far.
    EXPECT_EQ(out, "") << "a line was served";
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM9")));
}

// One reply line of n zero bytes: run_of(2) gives "0.010 < 00 00" and a newline.
std::string run_of(std::size_t n) {
    std::string line = "0.010 <";
    for (std::size_t i = 0; i < n; ++i) {
        line += " 00";
    }
    return line + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileCaptures,
    testing::Values(
        HostileCase{"truncated last line",
                    [](const std::string& p, const TempDir&) {
                        // Ends in half a byte and without a newline, as a capture cut off while
                        // being written would.
                        write_file(p, kHead + kRequest + "0.010 < 96 34 5");
                    },
                    "line 3: "},
        HostileCase{"wrong version",
                    [](const std::string& p, const TempDir&) {
                        write_file(p, "ventrix-capture 2\n" + kRequest);
                    },
                    "line 1: "},
        HostileCase{"reply longer than a frame",
                    [](const std::string& p, const TempDir&) {
                        write_file(p, kHead + kRequest + run_of(267));
                    },
                    "line 3: a run longer than the longest frame"},
        HostileCase{"1 GB of one line",
                    [](const std::string& p, const TempDir&) {
                        write_file(p, kHead);
                        // 1 GiB is sixteen times the limit, and the message expected is about the
                        // size, not about a line.
                        fs::resize_file(p, std::uintmax_t{1} << 30);  // sparse: no disk used
                    },
                    "site.capture is more than 64 MiB"},
        HostileCase{"a FIFO", [](const std::string& p, const TempDir&) { mkfifo(p.c_str(), 0600); },
                    "site.capture"},
        HostileCase{"a link to a good capture",
                    [](const std::string& p, const TempDir& d) {
                        // The target is a well-formed capture, so the link itself is the only
                        // thing left to refuse.
                        write_file(d / "real.capture", kHead + kRequest);
                        fs::create_symlink(d / "real.capture", p);
                    },
                    "site.capture is a symbolic link"},
        HostileCase{"no request in it",
                    [](const std::string& p, const TempDir&) {
                        // The only run is a reply, marked '<', so there is nothing a host's
                        // request could be matched with.
                        write_file(p, kHead + "0.000 < 96 34 55 22\n");
                    },
                    "holds no request to replay"}),
    test_support::NameFromWhat{});

TEST(VentrixSimReplay, ReplayOptionsNeedACapture) {
    for (const auto& [option, value] :
         {std::pair{"--replay-timing", "immediate"}, std::pair{"--unmatched", "silence"}}) {
        // No --replay is given, and the message has to name it as what the option goes with.
        Child sim({"--pty", option, value});
        ASSERT_TRUE(sim.started());
        const std::string errors = sim.read_errors();
        EXPECT_EQ(sim.wait(), 2) << option;
        EXPECT_NE(errors.find("go with --replay"), std::string::npos) << errors;
    }
}

}  // namespace
