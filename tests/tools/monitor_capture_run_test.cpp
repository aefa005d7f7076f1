// The shipped ventrix-cli's monitor refusing a capture it must not write, before it serves the
// line: a FIFO (never waited on), a link, a file that is not a capture; and the masking options
// without what they need. Both sides are endpoints on loopback that nothing connects to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_process.h"

namespace {

using tool_test::run_process;

const std::string kCli = std::string(TOOL_DIR) + "/ventrix-cli";

struct Refused {
    const char* name;
    std::vector<std::string> options;
    const char* says;
};

TEST(MonitorCapture, RefusesWhatItMustNotWriteAndExitsTwo) {
    test_support::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    test_support::write_file(dir.file("notes"), "not a capture\n");
    std::filesystem::create_symlink(dir.file("notes"), dir.file("link"));
    const std::vector<Refused> cases = {
        {"a FIFO", {"--capture", dir.file("fifo")}, "is not a regular file"},
        {"a link", {"--capture", dir.file("link")}, "is a symbolic link"},
        {"another file", {"--capture", dir.file("notes")}, "is not a capture"},
        {"masking without a capture", {"--mask-cards"}, "give --capture FILE"},
        {"a short key",
         {"--capture", dir.file("new"), "--mask-cards", "--mask-key", "12"},
         "16 hex digits"},
    };
    for (const Refused& c : cases) {
        std::vector<std::string> command{
            kCli, "monitor", "--host", "tcp://127.0.0.1:0", "--controller", "tcp://127.0.0.1:9"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const auto r = run_process(command);
        EXPECT_EQ(r.exit_status, 2) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    }
    EXPECT_EQ(test_support::read_file(dir.file("notes")), "not a capture\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
}

}  // namespace
