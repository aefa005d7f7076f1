// The frame log on Windows keeps the POSIX log's promises: appended to or made, never
// truncated, never written through a link or into something that is no regular file, and its
// lines end in a bare newline as there. (A link at the log's path is tried from the Linux side,
// in windows_sim_on_tcp.py: Wine makes links only as Linux ones.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "controller/ventrix.h"
#include "sim/controller/controller_server.h"
#include "sim/controller/path_refused.h"
#include "sim/controller/session_log.h"
#include "tests/support/com_numbers.h"
#include "tests/support/message_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// Binary mode keeps a CR visible to the caller. A file that cannot be opened reads as an empty
// string.
std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so the file is closed when the statement ends, before the log opens
// it.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(LogFileOnWindows, AnExistingLogIsAppendedToAndAMissingOneMade) {
    TempDir dir;
    write_text(dir / "old.log", "note an earlier run\n");
    for (const char* name : {"old.log", "new.log"}) {
        // Made anew in each pass and destroyed at its end, so both logs are gone before the files
        // are read below.
        sim::SessionLog log;
        log.open_file(dir / name);
        log.record({sim::Direction::Note, {}, "started"});
        log.record({sim::Direction::Request, {0x96, 0xFF}, {}});
    }
    const std::string old_text = text_of(dir / "old.log");
    // Finding the old line at position 0 shows that the file was not truncated.
    EXPECT_EQ(old_text.rfind("note an earlier run\n", 0), 0U) << old_text;
    const std::string new_text = text_of(dir / "new.log");
    // Matched from the space before the kind, which leaves open what precedes it on the line.
    EXPECT_NE(new_text.find(" note started\n"), std::string::npos) << new_text;
    EXPECT_NE(new_text.find(" req 96 FF\n"), std::string::npos) << new_text;
    EXPECT_EQ(new_text.find('\r'), std::string::npos) << "a line ends in CR LF";
}

TEST(LogFileOnWindows, PathsItMayNotWriteAreRefusedAndLeftAsTheyWere) {
    const struct {
        const char* what;
        // Puts something at the log's path that the log must refuse. A hard link that cannot be
        // made throws, so that case has no false to return.
        std::function<bool(const fs::path& log, const fs::path& other)> make;
        const char* says;
    } cases[] = {
        {"a directory",
         [](const fs::path& log, const fs::path&) { return fs::create_directory(log); },
         "is not a regular file"},
        {"a hard link",
         [](const fs::path& log, const fs::path& other) {
             fs::create_hard_link(other, log);
             return true;
         },
         "has another name"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Under a hard link both names share one content, so a write through sim.log would show up
        // in this text.
        write_text(dir / "other", "someone else's\n");
        ASSERT_TRUE(c.make(dir / "sim.log", dir / "other")) << c.what;
        sim::SessionLog log;
        try {
            log.open_file(dir / "sim.log");
            ADD_FAILURE() << c.what << " was opened";
        } catch (const sim::PathRefused& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.what << ": " << e.what();
        }
        EXPECT_EQ(text_of(dir / "other"), "someone else's\n") << c.what;
        // Refusing a path must not clear it away either.
        EXPECT_TRUE(fs::exists(dir / "sim.log")) << c.what << " was removed";
    }
}

TEST(LogFileOnWindows, TheControllerLogsTheFramesOfACallOnTcp) {
    test_support::MessageCapture messages;
    TempDir dir;
    sim::ServeOptions options;
    // Port 0 lets the system pick a free port, so the map below takes its address from
    // line_address().
    options.listen = "tcp://127.0.0.1:0";
    options.log_path = dir / "frames.log";
    {
        // Lives in an inner block, so the server is destroyed before its log is read.
        sim::ControllerServer sim(options);
        constexpr int kPort = test_support::com::kMapped;
        const std::string map = "COM" + std::to_string(kPort) + "=" + sim.line_address();
        test_support::set_variable("VENTRIX_PORTS", &map);
        unsigned a = 0;
        unsigned b = 0;
        unsigned c = 0;
        EXPECT_EQ(Pelmora_GetRcdTotalNum(kPort, 1, &a, &b, &c), 1);
        // Comes ahead of the ASSERT, which leaves the test at once when it fails and would skip
        // this.
        test_support::set_variable("VENTRIX_PORTS", nullptr);
        ASSERT_TRUE(sim.wait_for_log_size(2, std::chrono::seconds(5)));
    }
    const std::string text = text_of(dir / "frames.log");
    // The request goes to 01 from FF, and the reply has the two swapped. With no payload, the
    // length, X and S are zero.
    EXPECT_NE(text.find(" req 96 34 55 22 01 FF 36 00 00 00 83\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" rep 96 34 55 22 FF 01 36 "), std::string::npos) << text;
}

}  // namespace
