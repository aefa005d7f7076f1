// Captures as text: what the reader refuses (the line and the reason, nothing half-read), a
// capture written and read back unchanged, and a library trace read as a capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture_text.h"

namespace {

using capture::Direction;
using capture::RecordKind;

const std::string kHead = "ventrix-capture 1\n";

std::string run_of(std::size_t n) {
    std::string line = "0.000 >";
    for (std::size_t i = 0; i < n; ++i) {
        line += " 00";
    }
    return line + "\n";
}

struct Refusal {
    const char* name;
    std::string input;
    std::size_t line;
    const char* reason;
};

TEST(CaptureReader, RefusesWholeWithTheLineAndTheReason) {
    const std::vector<Refusal> cases = {
        {"empty", "", 0, "empty"},
        {"wrong version", "ventrix-capture 2\n0.000 > 96\n", 1, "another version"},
        {"no version line", "0.000 > 96\n", 1, "neither a capture"},
        {"cut in its last line", kHead + "0.000 > 96 34\n0.001 < 96 3", 3, "no end"},
        {"half a byte", kHead + "0.000 > 96 3\n", 2, "\"3\" is not hex bytes"},
        {"no bytes", kHead + "0.000 >\n", 2, "no bytes"},
        {"stops after its time", kHead + "0.000\n", 2, "stops after its time"},
        {"longer than a frame", kHead + run_of(266) + run_of(267), 3, "longest frame (266"},
        {"time goes back", kHead + "0.002 > 96\n0.001 < 00\n", 3, "time goes back"},
        {"not a time", kHead + "1e3 > 96\n", 2, "neither a time"},
        {"too many decimals", kHead + "0.0000001 > 96\n", 2, "neither a time"},
        {"unknown mark", kHead + "0.000 ! 96\n", 2, "is not >, < or ="},
        {"note without a word", kHead + "0.000 =\n", 2, "a note needs a word"},
        {"note word in capitals", kHead + "0.000 = Reply ok\n", 2, "a note needs a word"},
        {"settings twice", kHead + "line 9600 8N1\nline 9600 8N1\n", 3, "once"},
        {"settings after bytes", kHead + "0.000 > 96\nline 9600 8N1\n", 3, "once"},
        {"bad settings", kHead + "line 9600 9X1\n", 2, "line BAUD FORMAT"},
        {"control character", kHead + "0.000 > 96\x01\n", 2, "control character"},
        {"long line", kHead + "# " + std::string(4095, 'x') + "\n", 2, "longer than 4096"},
        {"endless line", kHead + std::string(std::size_t{1} << 20, '0'), 2, "longer than 4096"},
        {"trace processes interleaved",
         "2026-12-24T00:00:00.000 7 ventrix call Pelmora_DelAllRcd(port=3, addr=1)\n"
         "2026-12-24T00:00:00.001 8 ventrix send 96\n",
         2, "inside a call"},
        {"trace receive count wrong",
         "2026-12-24T00:00:00.000 7 ventrix receive 3 of 22 bytes: 96 34\n", 1, "lists 2"},
        {"trace receive unreadable",
         "2026-12-24T00:00:00.000 7 ventrix receive three of 22 bytes\n", 1, "K of N bytes"},
        {"trace time goes back",
         "2026-12-24T00:00:01.000 7 ventrix send 96\n2026-12-24T00:00:00.000 7 ventrix send 96\n",
         2, "time goes back"},
        {"trace of another shape", "2026-12-24T00:00:00.000 7\n", 1, "not a trace line"},
        {"trace event garbled", "2026-12-24T00:00:00.000 7 ventrix se:02.1 96\n", 1,
         "an event is lower-case"},
    };
    for (const Refusal& c : cases) {
        const capture::ReadOutcome out = capture::read_capture(c.input);
        EXPECT_FALSE(out.ok()) << c.name;
        EXPECT_EQ(out.line, c.line) << c.name << ": " << out.refused;
        EXPECT_NE(out.refused.find(c.reason), std::string::npos) << c.name << ": " << out.refused;
        EXPECT_TRUE(out.capture.records.empty()) << c.name;
    }
}

TEST(CaptureReader, TakesTheLongestFrameAndTheLongestLine) {
    EXPECT_TRUE(capture::read_capture(kHead + run_of(266)).ok());
    EXPECT_TRUE(capture::read_capture(kHead + "# " + std::string(4094, 'x') + "\n").ok());
}

TEST(CaptureText, WrittenAndReadBackUnchanged) {
    capture::Capture c;
    c.line = {19200, 7, 'E', 2};
    c.records = {
        capture::bytes_record(0, Direction::ToController, {0x96, 0x34, 0x55, 0x22}),
        capture::bytes_record(1500, Direction::ToController, {0x01, 0xFF, 0x36, 0x00, 0x83}),
        capture::bytes_record(2'004'123, Direction::ToHost, {0xAB}),
        capture::note_record(2'004'123, "no-reply", "Pelmora_GetRcdTotalNum answers 0.001500"),
        capture::note_record(12'345'678'901, "end"),
    };
    const std::string text = capture::format_capture(c, "made by a test");
    EXPECT_EQ(text.substr(0, text.find("0.000000")),
              "ventrix-capture 1\n# made by a test\nline 19200 7E2\n");
    EXPECT_NE(text.find("2.004123 < AB\n2.004123 = no-reply Pelmora_GetRcdTotalNum answers"),
              std::string::npos);
    const capture::ReadOutcome back = capture::read_capture(text);
    ASSERT_TRUE(back.ok()) << back.line << ": " << back.refused;
    EXPECT_EQ(capture::format_capture(back.capture, "made by a test"), text);
    ASSERT_EQ(back.capture.records.size(), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        const capture::Record& a = c.records[i];
        const capture::Record& b = back.capture.records[i];
        EXPECT_EQ(a.time_us, b.time_us);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.bytes, b.bytes);
        EXPECT_EQ(a.note.word, b.note.word);
        EXPECT_EQ(a.note.text, b.note.text);
        if (a.kind == RecordKind::Bytes) {
            EXPECT_EQ(a.direction, b.direction);
        }
    }
}

TEST(CaptureReader, TakesHandWrittenTextAsDocumented) {
    // Made by hand: CR LF line ends, comments, blanks, bytes run together, fewer decimals; no
    // line settings (9600 8N1).
    const capture::ReadOutcome out = capture::read_capture(
        "ventrix-capture 1\r\n# by hand\r\n\r\n0.5 > 963455 22\r\n  # indented\r\n"
        "0.52 < 96 34\r\n0.52 = reply cut\r\n");
    ASSERT_TRUE(out.ok()) << out.line << ": " << out.refused;
    EXPECT_EQ(out.capture.line.baud, 9600u);
    EXPECT_EQ(capture::format_line_settings(out.capture.line), "9600 8N1");
    ASSERT_EQ(out.capture.records.size(), 3u);
    EXPECT_EQ(out.capture.records[0].time_us, 500'000);
    EXPECT_EQ(out.capture.records[0].bytes, (std::vector<std::uint8_t>{0x96, 0x34, 0x55, 0x22}));
    EXPECT_EQ(out.capture.records[1].direction, Direction::ToHost);
    EXPECT_EQ(out.capture.records[1].time_us, 520'000);
    EXPECT_EQ(out.capture.records[2].note.word, "reply");
    EXPECT_EQ(out.capture.records[2].note.text, "cut");
}

TEST(CaptureReader, ReadsATraceAsACaptureSeenFromTheHost) {
    const capture::ReadOutcome out = capture::read_capture(
        "2026-12-24T00:00:00.100 7 ventrix call Pelmora_GetRcdTotalNum(port=3, addr=1)\n"
        "2026-12-24T00:00:00.101 7 ventrix open /dev/COM3\n"
        "2026-12-24T00:00:00.102 7 ventrix send 96 34 55 22 01 FF 36 00 00 00 83\n"
        "2026-12-24T00:00:02.102 7 ventrix receive 0 of 22 bytes\n"
        "2026-12-24T00:00:02.102 7 ventrix verdict the controller did not answer within 2 s\n"
        "2026-12-24T00:00:02.103 7 ventrix result Pelmora_GetRcdTotalNum -> 0\n"
        "2026-12-24T00:00:03.000 9 tagwell call RFGetGuid()\n"
        "2026-12-24T00:00:03.100 8 ventrix send 96 34 55 22 01 FF 38 03 00 00 00 00 00 83\n"
        "2026-12-24T00:00:03.120 8 ventrix receive 3 of 12 bytes: 96 34 55\n");
    ASSERT_TRUE(out.ok()) << out.line << ": " << out.refused;
    EXPECT_TRUE(out.capture.from_trace);
    std::vector<std::string> lines;
    for (const capture::Record& r : out.capture.records) {
        lines.push_back(capture::format_record(r));
    }
    const std::vector<std::string> expected = {
        "0.000000 = call Pelmora_GetRcdTotalNum(port=3, addr=1)\n",
        "0.001000 = open /dev/COM3\n",
        "0.002000 > 96 34 55 22 01 FF 36 00 00 00 83\n",
        "2.002000 = read-ended 0 of 22\n",
        "2.002000 = verdict the controller did not answer within 2 s\n",
        "2.003000 = result Pelmora_GetRcdTotalNum -> 0\n",
        "3.000000 > 96 34 55 22 01 FF 38 03 00 00 00 00 00 83\n",
        "3.020000 < 96 34 55\n",
        "3.020000 = read-ended 3 of 12\n",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
