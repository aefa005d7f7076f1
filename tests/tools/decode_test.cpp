// ventrix-cli decode on each form of input it reads: a capture holding every command's request
// and reply with a bad S, a cut frame and noise; the simulator's log; a trace of two processes;
// and lines it cannot read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/literal_frames.h"
#include "tools/ventrix/decode_command.h"
#include "tools/ventrix/decode_input.h"

namespace {

// Feeds text to the decode command through string streams and compares what it prints, line by
// line, with literal expectations. The decode helper runs the command once and returns its status,
// its output split into lines, and its error text, so each test gets a fresh run with no shared
// state. Most tests give one form of input and check the order of the lines, the named fields and,
// where the input carries times, the delays. The last one calls the time parser directly, since
// those delays rest on it.
struct Decoded {
    int status;
    std::vector<std::string> lines;
    std::string errors;
};

Decoded decode(const std::string& input, bool json = false) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    // The order inside the braces matters: initialisers in a braced list run left to right, so
    // err.str() is read after run_decode has written to err. The lines start empty and are filled
    // below, once out is complete.
    Decoded run{ventrix_cli::run_decode(in, out, err, json), {}, err.str()};
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        run.lines.push_back(line);
    }
    return run;
}

TEST(Decode, CaptureOfEveryCommandWithABadSACutFrameAndNoise) {
    std::string capture = "# host > controller, controller < host\n";
    std::vector<std::string> expected;
    // Input and expectation grow together, two output lines for each exchange, so the comparison
    // at the end also proves that the order of the input is kept. The opening # line holds both
    // direction marks and still must give no output.
    for (const auto& e : test_support::kLiteralExchanges) {
        capture += std::string("> ") + e.request + "\n< " + e.reply + "\n";
        expected.push_back(std::string("request ") + e.request_text + " | " + e.request);
        expected.push_back(std::string("reply ") + e.reply_text + " | " + e.reply);
    }
    // Both directions on one line, marks stuck to the bytes, compact hex.
    capture +=
        ">9634552201FF3600000083 <96 34 55 22 FF 01 36 0B 00 01 02 00 00 01 00 00 00 00 FF FD FF "
        "83\n"
        "> 96 34 55 22 01 FF 33 00 00 00 83\n"
        "< 00 11 22\n"
        "< 96 34 55 22 FF 01 33 13 00 00 00\n";
    // The numbers are read high byte first: 01 02 is 258, 00 00 01 00 is 256 and 00 00 00 FF is
    // 255. The fields are still printed when S is wrong, with the expected value beside the one
    // received.
    const std::string bad_s = std::string("reply Pelmora_GetRcdTotalNum 36 to=FF from=01 ") +
                              "first=258 second=256 third=255 X=FD S=FF (expected 00) end=83 " +
                              "bad S check byte | 96 34 55 22 FF 01 36 0B 00 01 02 00 00 01 00 " +
                              "00 00 00 FF FD FF 83";
    expected.push_back(std::string("request Pelmora_GetRcdTotalNum 36 to=01 from=FF X=00 S=00 ") +
                       "end=83 ok | 96 34 55 22 01 FF 36 00 00 00 83");
    expected.push_back(bad_s);
    expected.push_back(std::string("request Pelmora_GetRecentRcd 33 to=01 from=FF X=00 S=00 ") +
                       "end=83 ok | 96 34 55 22 01 FF 33 00 00 00 83");
    expected.push_back("reply noise, 3 bytes | 00 11 22");
    // The total of 30 comes from the length byte: 13 hex is 19, added to the 11 bytes that a frame
    // without data takes, as in the request above. The end of the input closes this frame.
    expected.push_back(std::string("reply cut after 11 of 30 bytes Pelmora_GetRecentRcd 33 ") +
                       "to=FF from=01 | 96 34 55 22 FF 01 33 13 00 00 00");
    const Decoded run = decode(capture);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.lines, expected);
}

TEST(Decode, SimulatorLog) {
    const Decoded run = decode(
        "req 96 34 55 22 01 FF 38 03 00 00 00 00 00 83\n"
        "note fault cut:5\n"
        "rep 96 34 55 22 FF\n"
        "bad 96 34 55 22 01 FF 38 03 00 00 00 00 01 83\n"
        "req 96 34 55 22 01 FF 33 00 00 00 83\n");
    // Five input lines also give five output lines, but not one for one: the note gives none,
    // while the bad request gives two, itself and the missing reply.
    ASSERT_EQ(run.lines.size(), 5U) << ::testing::PrintToString(run.lines);
    // rfind with position 0 matches only at the start of the string, so this is a prefix test; the
    // later checks use it too.
    EXPECT_EQ(run.lines[0].rfind("request Pelmora_DelAllRcd 38 ", 0), 0U);
    // The next request shows that the host gave up on the reply.
    EXPECT_EQ(run.lines[1], "reply cut after 5 bytes | 96 34 55 22 FF");
    EXPECT_NE(run.lines[2].find("X=00 S=01 (expected 00) end=83 bad S check byte"),
              std::string::npos)
        << run.lines[2];
    // The controller refused that one silently: the host waited in vain.
    EXPECT_EQ(run.lines[3],
              "reply Pelmora_DelAllRcd 38: no reply \u2014 the host gave up at 2000 ms");
    EXPECT_EQ(run.lines[4].rfind("request Pelmora_GetRecentRcd 33 ", 0), 0U);
}

// The simulator's log as it writes it, each line with its time: the reply's delay is shown.
TEST(Decode, SimulatorLogWithTimes) {
    const Decoded run = decode(
        "2026-12-24T10:00:00.100 note fault slow:600\n"
        "2026-12-24T10:00:00.200 req 96 34 55 22 01 FF 38 03 00 00 00 00 00 83\n"
        "2026-12-24T10:00:00.800 rep 96 34 55 22 FF 01 38 01 00 00 00 83\n");
    EXPECT_EQ(run.errors, "");
    ASSERT_EQ(run.lines.size(), 2U) << ::testing::PrintToString(run.lines);
    // Times count from the first stamped line, even though that line is a note and prints nothing:
    // 0.200 less 0.100 is 0.100. The delay below runs from request to reply, 0.800 less 0.200, or
    // 600 ms.
    EXPECT_EQ(run.lines[0].rfind("0.100 request Pelmora_DelAllRcd 38 ", 0), 0U) << run.lines[0];
    EXPECT_NE(run.lines[1].find(" ok, after 600.000 ms | "), std::string::npos) << run.lines[1];
}

TEST(Decode, TraceOfTwoProcesses) {
    // Process 7 reads a whole reply 12 ms after its request; process 8, interleaved, gets 3 of
    // 22 bytes, which its receive line ends.
    const Decoded run = decode(
        "2026-12-23T23:59:59.990 7 ventrix call Pelmora_DelAllRcd(port=3, addr=1)\n"
        "2026-12-23T23:59:59.995 7 ventrix send 96 34 55 22 01 FF 38 03 00 00 00 00 00 83\n"
        "2026-12-23T23:59:59.996 8 ventrix send 96 34 55 22 01 FF 36 00 00 00 83\n"
        "2026-12-24T00:00:00.007 7 ventrix receive 12 of 12 bytes: 96 34 55 22 FF 01 38 01 00 00 "
        "00 83\n"
        "2026-12-24T00:00:01.996 8 ventrix receive 3 of 22 bytes: 96 34 55\n"
        "2026-12-24T00:00:01.996 8 ventrix verdict time-out after 3 of 22 bytes\n"
        "2026-12-24T00:00:02.000 8 tagwell call RFGetInfor()\n"
        "2026-12-24T00:00:02.000 8 ventrix receive 0 of 22 bytes\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 4U) << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.lines[0].rfind("0.005 request Pelmora_DelAllRcd", 0), 0U) << run.lines[0];
    EXPECT_EQ(run.lines[1].rfind("0.006 request Pelmora_GetRcdTotalNum", 0), 0U) << run.lines[1];
    EXPECT_EQ(run.lines[2].rfind("0.017 reply Pelmora_DelAllRcd 38 ", 0), 0U) << run.lines[2];
    EXPECT_NE(run.lines[2].find(" ok, after 12.000 ms | "), std::string::npos) << run.lines[2];
    // Each process is paired with its own request: 1.996 past midnight less 59.996 before it is
    // 2000 ms, while 2.006 counts from the first line at 59.990. Three bytes are too few to name a
    // command, so none is shown, and the later receive of 0 bytes adds no line.
    EXPECT_EQ(run.lines[3], "2.006 reply cut after 3 bytes, after 2000.000 ms | 96 34 55");
}

TEST(Decode, UnreadableLinesAreNamedAndSkipped) {
    const Decoded run = decode(
        "> 96 34 55 22 01 FF 36 00 00 00 83\n"
        "> 96 3 55\n"
        "rep 96 34 zz\n"
        "2026-12-23T19:10:00.125 4242 ventrix send 96 34 55 22 01 FF 36 00 00 00 8\n");
    // Lines that cannot be read turn the status to 1, yet the good first line is still decoded. In
    // the capture test a bad S, noise and a cut frame leave it at 0, because those lines were
    // readable.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "ventrix-cli decode: line 2: \"3\" is not hex bytes\n"
              "ventrix-cli decode: line 3: \"zz\" is not hex bytes\n"
              "ventrix-cli decode: line 4: \"8\" is not hex bytes\n");
    ASSERT_EQ(run.lines.size(), 1U);
    EXPECT_EQ(run.lines[0].rfind("request Pelmora_GetRcdTotalNum", 0), 0U);
}

// A device server's own line, or Telnet on a raw port, in place of a reply: named, with the
// bytes as they came.
TEST(Decode, TextOrTelnetInPlaceOfAReplyIsNamed) {
    const std::string text = "44 65 76 69 63 65 20 6F 70 65 6E 20 66 61 69 6C 75 72 65 3A 20 56";
    const std::string telnet = "FF FB 03 FF FD 03 FF FB 01";
    const Decoded run = decode("> 96 34 55 22 01 FF 36 00 00 00 83\n< " + text +
                               "\n> 96 34 55 22 01 FF 36 00 00 00 83\n< " + telnet + "\n");
    ASSERT_EQ(run.lines.size(), 4U);
    EXPECT_EQ(run.lines[1],
              "reply noise, 22 bytes: the device server said: 'Device open "
              "failure: V...' | " +
                  text);
    EXPECT_EQ(run.lines[3],
              "reply noise, 9 bytes: the server speaks Telnet: map it as rfc2217:// | " + telnet);
}

// One object a line, in the shape the bench console's frame log has too; the device server's
// words are escaped however they are spaced (a tab is no raw byte in the JSON text).
TEST(Decode, JsonOnePerLine) {
    const std::string words = "4F 70 65 6E 09 66 61 69 6C 65 64 0D 0A";  // "Open\tfailed\r\n"
    const Decoded run = decode(
        "> 96 34 55 22 01 FF 36 00 00 00 83\n< 00\n"
        "> 96 34 55 22 01 FF 36 00 00 00 83\n< " +
            words + "\n",
        true);
    ASSERT_EQ(run.lines.size(), 4U);
    std::vector<nlohmann::json> rows;
    for (const std::string& line : run.lines) {
        rows.push_back(nlohmann::json::parse(line));  // strict: a raw control byte throws
    }
    EXPECT_EQ(rows[0]["hex"], "96 34 55 22 01 FF 36 00 00 00 83");
    EXPECT_EQ(rows[0]["command"],
              nlohmann::json({{"code", "0x36"}, {"name", "Pelmora_GetRcdTotalNum"}}));
    EXPECT_EQ(rows[0]["verdict"], "ok");
    EXPECT_EQ(rows[1]["kind"], "noise");
    EXPECT_EQ(rows[1]["length"], 1);
    EXPECT_TRUE(rows[1]["command"].is_null());
    EXPECT_EQ(rows[3]["foreign"], "the device server said: 'Open\tfailed'");
    for (const nlohmann::json& row : rows) {
        EXPECT_EQ(row.size(), rows[0].size()) << row;  // every member in every row
    }
}

TEST(Decode, TraceTimes) {
    // Times are microseconds since 1970, so 1.250 s is 1250000. The pair below crosses midnight
    // and must differ by 1 ms, or 1000.
    EXPECT_EQ(ventrix_cli::parse_trace_time("1970-01-01T00:00:01.250"), 1'250'000);
    EXPECT_EQ(ventrix_cli::parse_trace_time("2026-12-24T00:00:00.000").value() -
                  ventrix_cli::parse_trace_time("2026-12-23T23:59:59.999").value(),
              1000);
    for (const char* bad :
         {"2026-12-23 19:10:00.123", "2026-13-23T19:10:00.123", "2026-12-23T19:10:00", "req"}) {
        // Refused are a space in place of the T, a thirteenth month, a missing fraction, and a
        // word that opens an untimed log line.
        EXPECT_FALSE(ventrix_cli::parse_trace_time(bad).has_value()) << bad;
    }
}

}  // namespace

namespace {

// A line longer than the decoder is fed at a time: noise that runs across a cut and a frame
// that straddles one come out as the whole line gives them, one row each.
TEST(Decode, ALongLineGivesTheRowsItsWholeGives) {
    constexpr std::size_t kBefore = 65533;  // the frame's start marker lies across the first cut
    constexpr std::size_t kAfter = 70000;
    std::string line = "req ";
    for (std::size_t i = 0; i < kBefore; ++i) {
        line += "11 ";
    }
    line += "96 34 55 22 01 FF 36 00 00 00 83 ";
    for (std::size_t i = 0; i < kAfter; ++i) {
        line += "11 ";
    }
    const Decoded run = decode(line + "\n");
    ASSERT_EQ(run.lines.size(), 3U) << run.errors;
    const auto hex_size = [](const std::string& row) { return row.size() - row.find(" | ") - 3; };
    EXPECT_EQ(run.lines[0].rfind("request noise", 0), 0U) << run.lines[0].substr(0, 80);
    EXPECT_EQ(hex_size(run.lines[0]), kBefore * 3 - 1);
    EXPECT_NE(run.lines[1].find("Pelmora_GetRcdTotalNum"), std::string::npos) << run.lines[1];
    EXPECT_EQ(run.lines[2].rfind("request noise", 0), 0U);
    EXPECT_EQ(hex_size(run.lines[2]), kAfter * 3 - 1);
}

}  // namespace
