// tagwell-cli as shipped in build/linux/dist, run as a process with the simulated reader: a card
// session in one invocation, since the simulated reader's state lives in the process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_process.h"

namespace {

using tool_test::json_field;
using tool_test::run_process;

enum class Reader { Simulated, NoneOnThePath };

// libtagwell.so has no run path to a reader library: the simulated one is named on the
// loader's path, as a host under test would name it.
tool_test::ProcessResult cli(std::vector<std::string> args, Reader reader = Reader::Simulated) {
    if (reader == Reader::Simulated) {
        setenv("LD_LIBRARY_PATH", TOOL_DIR "/sim", 1);
    } else {
        unsetenv("LD_LIBRARY_PATH");
    }
    args.insert(args.begin(), {TOOL_DIR "/tagwell-cli", "--json"});
    return run_process(args);
}

// With the simulated reader asked for by name, as a test must.
tool_test::ProcessResult cli_with_simulated_reader(std::vector<std::string> args) {
    args.insert(args.begin(), {"--vendor", TOOL_DIR "/sim/libmwrf32.so"});
    return cli(std::move(args));
}

TEST(TagwellCliRun, ACardSessionFindsReadsWritesAndChangesTheKey) {
    const std::string data = "00112233445566778899AABBCCDDEEFF";
    const auto r = cli_with_simulated_reader({"--keep-going",
                                              "session",
                                              "sim-insert",
                                              "12345678",
                                              "guid",
                                              "load-key",
                                              "1",
                                              "FFFFFFFFFFFF",
                                              "write",
                                              "4",
                                              data,
                                              "read",
                                              "4",
                                              "change-key",
                                              "1",
                                              "A0A1A2A3A4A5",
                                              "read",
                                              "4",
                                              "load-key",
                                              "1",
                                              "A0A1A2A3A4A5",
                                              "read",
                                              "4",
                                              "sim-block",
                                              "7"});
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 10u) << r.out << r.err;
    // The one failure (the old key no longer opens the sector) makes the exit status 1.
    EXPECT_EQ(r.exit_status, 1);
    struct Expected {
        const char* verb;
        const char* ok;
    };
    const Expected kSteps[] = {
        {"sim-insert", "true"}, {"guid", "true"},       {"load-key", "true"}, {"write", "true"},
        {"read", "true"},       {"change-key", "true"}, {"read", "false"},    {"load-key", "true"},
        {"read", "true"},       {"sim-block", "true"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(json_field(lines[i], "verb"), kSteps[i].verb);
        EXPECT_EQ(json_field(lines[i], "ok"), kSteps[i].ok);
    }
    // The failed read says why in words, from the library's trace.
    EXPECT_EQ(json_field(lines[6], "reason"),
              "sector 1 refused the key (wrong key or key type) [status 2 from "
              "vendor_authenticate]")
        << lines[6];
    EXPECT_EQ(json_field(lines[4], "reason"), "<absent>");
    EXPECT_EQ(json_field(lines[1], "serial"), "12345678");
    EXPECT_EQ(json_field(lines[4], "data"), data);
    EXPECT_EQ(json_field(lines[8], "data"), data);
    // The trailer as the card holds it: the new key A, transport access bytes and key B.
    EXPECT_EQ(json_field(lines[9], "data"), "A0A1A2A3A4A5FF078069FFFFFFFFFFFF");
}

// What a technician meets at the bench, each failure's reason in words with its status.
TEST(TagwellCliRun, FailedCallsSayTheirCauseInWords) {
    const test_support::TempDir dir;
    const std::string missing = dir.file("no-such-bench");
    struct Case {
        std::vector<std::string> session;
        const char* bench_dir;  // SIMREADER_DIR, or null
        const char* reason;
    };
    const Case kCases[] = {
        {{"sim-unplug", "guid"},
         nullptr,
         "no reader connected (open failed) [status 4 from vendor_query_info]"},
        {{"guid"}, nullptr, "no card in the field [status 1 from vendor_request_card]"},
        {{"sim-insert", "12345678", "load-key", "1", "A0A1A2A3A4A5", "read", "4"},
         nullptr,
         "sector 1 refused the key (wrong key or key type) [status 2 from vendor_authenticate]"},
        {{"sim-insert", "12345678", "load-key", "1", "FFFFFFFFFFFF", "sim-remove", "read", "4"},
         nullptr,
         "the card left the field [status 1 from vendor_authenticate]"},
        {{"guid"},
         missing.c_str(),
         "does not exist (SIMREADER_DIR) [status 6 from vendor_query_info]"},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> args{"--keep-going", "session"};
        args.insert(args.end(), c.session.begin(), c.session.end());
        if (c.bench_dir != nullptr) {
            setenv("SIMREADER_DIR", c.bench_dir, 1);
        }
        const auto r = cli_with_simulated_reader(args);
        unsetenv("SIMREADER_DIR");
        SCOPED_TRACE(r.out + r.err);
        ASSERT_FALSE(r.lines().empty());
        const std::string reason = json_field(r.lines().back(), "reason");
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        if (c.bench_dir != nullptr) {
            EXPECT_NE(reason.find("the bench directory '" + missing + "'"), std::string::npos);
        }
    }
}

// The trace a technician reads says it too: the simulated reader adds its own line, once.
TEST(TagwellCliRun, TheTraceSaysTheBenchDirectoryIsMissing) {
    const test_support::TempDir dir;
    const std::string missing = dir.file("no-such-bench");
    setenv("TAGWELL_TRACE", dir.file("trace").c_str(), 1);
    setenv("SIMREADER_DIR", missing.c_str(), 1);
    const auto r = cli_with_simulated_reader({"guid"});
    unsetenv("SIMREADER_DIR");
    unsetenv("TAGWELL_TRACE");
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    const std::string trace = test_support::read_file(dir.file("trace"));
    const std::string line =
        " simreader bench the bench directory '" + missing + "' does not exist (SIMREADER_DIR)\n";
    const auto at = trace.find(line);
    EXPECT_NE(at, std::string::npos) << trace;
    EXPECT_EQ(trace.find(line, at + 1), std::string::npos) << trace;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// The human form points at the table of causes.
TEST(TagwellCliRun, TheHumanReasonNamesTheTableOfCauses) {
    setenv("LD_LIBRARY_PATH", TOOL_DIR "/sim", 1);
    const auto r =
        run_process({TOOL_DIR "/tagwell-cli", "--vendor", TOOL_DIR "/sim/libmwrf32.so", "guid"});
    EXPECT_NE(r.out.find("  reason: no card in the field [status 1 from vendor_request_card]; "
                         "see docs/statuses.md\n"),
              std::string::npos)
        << r.out;
}

TEST(TagwellCliRun, ASessionStopsAtTheFirstFailureUnlessToldToGoOn) {
    const auto r = cli_with_simulated_reader({"session", "guid", "info"});
    EXPECT_EQ(r.exit_status, 1);
    ASSERT_EQ(r.lines().size(), 1u) << r.out;
    EXPECT_EQ(json_field(r.lines()[0], "function"), "RFGetGuid");
    EXPECT_EQ(json_field(r.lines()[0], "status"), "1");
}

TEST(TagwellCliRun, SimulatorVerbsRefuseAVendorLibraryWithoutControlCalls) {
    // FAKE_VENDOR is a libmwrf32.so with none of the simulator's names, as the real one has.
    const std::string not_tagwell = TOOL_DIR "/libventrix.so";
    const auto r = cli({"--vendor", FAKE_VENDOR, "--lib", not_tagwell, "sim-insert", "12345678"});
    EXPECT_EQ(r.exit_status, 3);
    ASSERT_EQ(r.lines().size(), 1u) << r.out << r.err;
    EXPECT_NE(json_field(r.lines()[0], "error").find("is not the simulated reader"),
              std::string::npos)
        << r.out;
}

TEST(TagwellCliRun, SimLogNamesEveryVendorCallByOrdinalInTheOrderMade) {
    const std::string data = "00112233445566778899AABBCCDDEEFF";
    const auto r =
        cli_with_simulated_reader({"session", "sim-insert", "12345678", "load-key", "1",
                                   "FFFFFFFFFFFF", "write", "4", data, "read", "4", "sim-log"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    // Every one of the eleven calls, as the log shows them; handles count up from 257 per open.
    const std::string kCalls[] = {
        "\"#4 close(0) -> 4\"",
        "\"#3 open(1, 9600) -> 257\"",
        "\"#28 information(257, *) ",
        "\"#29 prepare(257, 5) -> 0\"",
        "\"#6 request(257, 1, *) 0400 -> 0\"",
        "\"#8 serial(257, 0, *) 12345678 -> 0\"",
        "\"#7 select(257, 0x78563412, *) 08 -> 0\"",
        "\"#9 store-key(258, 0, 1, *) FFFFFFFFFFFF -> 0\"",
        "\"#11 authenticate(259, 0, 1) -> 0\"",
        "\"#19 write(259, 4, *) " + data + " -> 0\"",
        "\"#11 authenticate(260, 0, 1) -> 0\"",
        "\"#17 read(260, 4, *) " + data + " -> 0\"",
        "\"#4 close(260) -> 0\"",
    };
    std::size_t at = 0;
    for (const std::string& call : kCalls) {
        const std::size_t found = r.out.find(call, at);
        ASSERT_NE(found, std::string::npos) << call << " after offset " << at << " in " << r.out;
        at = found + call.size();
    }
}

TEST(TagwellCliRun, WithoutAReaderLibraryOnThePathTheLibraryDoesNotLoad) {
    // The simulated reader sits in sim/ beside the library, and is not taken by itself.
    const auto r = cli({"guid"}, Reader::NoneOnThePath);
    EXPECT_EQ(r.exit_status, 3) << r.out << r.err;
    EXPECT_TRUE(r.lines().empty()) << r.out;
    EXPECT_NE(r.err.find("libmwrf32.so"), std::string::npos) << r.err;
}

}  // namespace
