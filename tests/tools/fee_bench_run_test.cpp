// fee-bench as shipped in build/linux/dist, run as a process against a bench directory of the
// test's own: what each verb leaves in the directory, its JSON, and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "project_version.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_process.h"

namespace {

using test_support::TempDir;
using tool_test::json_field;
using tool_test::run_process;

// Runs the built fee-bench program as a separate process and judges it by its exit status, its
// output and the files it leaves behind. Each test gets its own temporary directory with a bench
// directory inside, made by the constructor before the first run. The bench method puts the
// program and that directory in front of the arguments, so a test states just the options and the
// verb. State passes from one run to the next through files alone, which is why the order of the
// calls within a test matters.
class FeeBenchRun : public ::testing::Test {
  protected:
    FeeBenchRun() { std::filesystem::create_directory(dir); }

    tool_test::ProcessResult bench(std::vector<std::string> args) const {
        args.insert(args.begin(), {TOOL_DIR "/fee-bench", "--dir", dir.string()});
        return run_process(args);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    // Must stay declared above dir, whose initialiser calls outer.path(): members are initialised
    // in the order of declaration.
    TempDir outer;  // the bench directory and nothing else
    std::filesystem::path dir = outer.path() / "bench";
};

TEST_F(FeeBenchRun, CardsArePlacedShownAndReKeyedInTheDirectory) {
    ASSERT_EQ(bench({"new-card", "card.bin", "--uid", "12345678"}).exit_status, 0);
    EXPECT_EQ(std::filesystem::file_size(file("card.bin")), 1024U);
    ASSERT_EQ(bench({"place", "card.bin"}).exit_status, 0);
    EXPECT_EQ(test_support::read_file(file("field")), "card.bin\n");

    auto r = bench({"--json", "set-keys", "card.bin", "2", "A0A1A2A3A4A5", "B0B1B2B3B4B5"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string image = test_support::read_file(file("card.bin"));
    EXPECT_EQ(image.substr(std::size_t{16} * 11, 16),
              std::string("\xA0\xA1\xA2\xA3\xA4\xA5\xFF\x07\x80\x69\xB0\xB1\xB2\xB3\xB4\xB5", 16));

    r = bench({"--json", "show", "card.bin"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(json_field(r.out, "uid"), "12345678");
    EXPECT_EQ(json_field(r.out, "check_byte_ok"), "true");
    EXPECT_NE(r.out.find(R"("sector":2,"first_block":8,"trailer_block":11)"), std::string::npos);
    EXPECT_NE(r.out.find(R"("key_a":"A0A1A2A3A4A5","key_b":"B0B1B2B3B4B5")"), std::string::npos);

    ASSERT_EQ(bench({"unplug"}).exit_status, 0);
    EXPECT_TRUE(std::filesystem::exists(file("unplugged")));
    r = bench({"--json", "status"});
    EXPECT_EQ(json_field(r.out, "plugged"), "false");
    EXPECT_EQ(json_field(r.out, "field"), "card.bin");
    ASSERT_EQ(bench({"plug"}).exit_status, 0);
    ASSERT_EQ(bench({"remove"}).exit_status, 0);
    EXPECT_FALSE(std::filesystem::exists(file("unplugged")));
    EXPECT_FALSE(std::filesystem::exists(file("field")));
}

TEST_F(FeeBenchRun, RefusedCommandLinesExitTwoAndFailedVerbsOne) {
    struct Case {
        std::vector<std::string> args;
        int exit_status;
    };
    test_support::write_file(file("odd.bin"), std::string(1000, '\0'));
    ASSERT_EQ(bench({"new-card", "card.bin"}).exit_status, 0);
    const std::string before = test_support::read_file(file("card.bin"));
    const Case cases[] = {
        {{"new-card", "other.bin", "--uid", "1234"}, 2},
        {{"set-keys", "card.bin", "40", "A0A1A2A3A4A5", "B0B1B2B3B4B5"}, 2},
        {{"frobnicate"}, 2},
        {{"new-card", "card.bin"}, 1},  // never overwrites
        {{"new-card", "../card.bin"}, 1},
        {{"place", "missing.bin"}, 1},
        {{"place", "odd.bin"}, 1},
        {{"place", "/etc/passwd"}, 1},
        {{"set-keys", "card.bin", "16", "A0A1A2A3A4A5", "B0B1B2B3B4B5"}, 1},  // a 1K card
    };
    for (const Case& c : cases) {
        const auto r = bench(c.args);
        EXPECT_EQ(r.exit_status, c.exit_status) << c.args.front() << ": " << r.err;
    }
    EXPECT_EQ(test_support::read_file(file("card.bin")), before);
    EXPECT_FALSE(std::filesystem::exists(file("field")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outer.path()),
                            std::filesystem::directory_iterator()),
              1);
    const auto missing =
        run_process({TOOL_DIR "/fee-bench", "--dir", file("no-such-dir"), "status"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_FALSE(std::filesystem::exists(file("no-such-dir")));
}

// serve takes the simulator's own options: a value the simulator refuses, serve refuses in the
// same words, before it starts anything.
TEST_F(FeeBenchRun, ServeRefusesTheSimulatorsOptionsInItsWords) {
    const std::vector<std::vector<std::string>> refused = {{"--records", "5000"},
                                                           {"--replay-timing", "fast"},
                                                           {"--mask-key", "0123"},
                                                           {"--log", std::string(5000, 'x')}};
    for (const auto& option : refused) {
        std::vector<std::string> serve{"serve", "--port", "0"};
        serve.insert(serve.end(), option.begin(), option.end());
        const auto r = bench(serve);
        EXPECT_EQ(r.exit_status, 2) << option.front();
        ASSERT_EQ(r.err.rfind("fee-bench: ", 0), 0U) << r.err;
        const std::string words = r.err.substr(11, r.err.find('\n') - 11);
        std::vector<std::string> sim{TOOL_DIR "/ventrix-sim", "--pty"};
        sim.insert(sim.end(), option.begin(), option.end());
        const auto s = run_process(sim);
        EXPECT_EQ(s.exit_status, 2) << option.front();
        EXPECT_EQ(s.err.rfind("ventrix-sim: " + words, 0), 0U) << s.err << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Each refusal of an image says which of the three it is.
TEST_F(FeeBenchRun, AnImageThatIsNoCardSaysWhy) {
    ASSERT_EQ(bench({"new-card", "card.bin"}).exit_status, 0);
    test_support::write_file(file("odd.bin"), std::string(1000, '\0'));
    std::filesystem::create_symlink("card.bin", dir / "link.bin");
    struct Case {
        const char* name;
        const char* words;
    };
    const Case kCases[] = {
        {"link.bin",
         "'link.bin' is a link; the bench reads only plain files, never through a link"},
        {"odd.bin", "'odd.bin' is not a card image (1024 or 4096 bytes)"},
        {"missing.bin", "'missing.bin' does not exist in the bench directory"},
    };
    for (const Case& c : kCases) {
        for (const char* verb : {"place", "show"}) {
            const auto r = bench({verb, c.name});
            EXPECT_EQ(r.exit_status, 1) << verb << " " << c.name;
            EXPECT_NE((r.out + r.err).find(c.words), std::string::npos) << r.out << r.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(file("field")));
}

// --version and --help answer wherever they stand on the line, with or without --dir, and
// touch nothing.
TEST_F(FeeBenchRun, VersionAndHelpAnswerInEveryPosition) {
    const std::string program = TOOL_DIR "/fee-bench";
    const std::string d = dir.string();
    // One line includes the status verb, and --version must still win over it. The output is
    // compared whole, so any extra text from the verb would fail the test.
    const std::vector<std::vector<std::string>> version_lines = {
        {"--version"},
        {"--dir", d, "--version"},
        {"--version", "--dir", d},
        {"--dir", d, "status", "--version"},
        {"--json", "--version"}};
    for (const auto& line : version_lines) {
        std::vector<std::string> args{program};
        args.insert(args.end(), line.begin(), line.end());
        const auto r = run_process(args);
        EXPECT_EQ(r.exit_status, 0) << line.back() << r.err;
        EXPECT_EQ(r.out, "fee-bench " FEE_PROJECT_VERSION "\n");
    }
    const std::vector<std::vector<std::string>> help_lines = {
        {"--help"}, {"--dir", d, "--help"}, {"help"}, {"--help", "--dir", d}};
    for (const auto& line : help_lines) {
        std::vector<std::string> args{program};
        args.insert(args.end(), line.begin(), line.end());
        const auto r = run_process(args);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find("session VERB ARGS..."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos);
        EXPECT_NE(r.out.find("  serve"), std::string::npos);
    }
    // With a verb before it, --help explains that verb. The missing card name and --dir must not
    // turn this into a refused command line.
    const auto verb = run_process({program, "place", "--help"});
    EXPECT_EQ(verb.exit_status, 0);
    EXPECT_NE(verb.out.find("put a card on the reader"), std::string::npos) << verb.out;
    // The directory started empty, so this shows that none of the runs above wrote to it.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
