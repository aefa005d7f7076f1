// replay-check's comparison on two small runs that differ in known ways: each difference named
// with its call and first differing byte, timing within the margin the same, a trace of the same
// calls the same as the line's capture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/call_diff.h"
#include "capture/capture_text.h"
#include "decoder/frame_decoder.h"
#include "tests/support/bytes.h"
#include "tests/support/request_frame.h"

namespace {

using capture::Direction;
using test_support::Bytes;
using test_support::request_frame;

// Builds the controller's side of an exchange from the request builder, then puts the controller's
// address in byte 5. The check bytes are not worked out again; the "ok" verdicts expected below
// hold only because they do not cover the address.
Bytes reply_frame(std::uint8_t command, const Bytes& payload) {
    Bytes frame = request_frame(0xFF, command, payload);
    frame[5] = 0x01;
    return frame;
}

const Bytes kTotal = request_frame(0x01, 0x36, {});
const Bytes kRecent = request_frame(0x01, 0x33, {});
const Bytes kDeleteAll = request_frame(0x01, 0x38, {0x00, 0x00, 0x00});
// The payload starts at byte 8, after four lead bytes, two addresses, the command and the length.
// Three more bytes follow it, so these 11 payload bytes make a frame of 22, and the 5 stands at
// byte 10.
const Bytes kTotalReply = reply_frame(0x36, Bytes{0, 0, 5, 0, 0, 0x0B, 0xB8, 0, 0, 0, 2});
// Parentheses matter here: they give 19 bytes of 0x11, where braces would give the two bytes 19
// and 0x11. The frame is 30 bytes long, with S, its last byte but one, at byte 28.
const Bytes kRecentReply = reply_frame(0x33, Bytes(19, 0x11));
const Bytes kDeleteReply = reply_frame(0x38, {0x00});

// One call: the request at at_ms, its reply after_ms later (none when empty).
struct Exchange {
    Bytes request;
    Bytes reply;
    std::int64_t after_ms = 10;
};

// Lays the calls out on one time line in microseconds and leaves out the reply record when the
// reply is empty.
capture::Capture line_capture(const std::vector<Exchange>& calls) {
    capture::Capture c;
    std::int64_t at_us = 0;
    for (const Exchange& e : calls) {
        c.records.push_back(capture::bytes_record(at_us, Direction::ToController, e.request));
        if (!e.reply.empty()) {
            c.records.push_back(
                capture::bytes_record(at_us + e.after_ms * 1000, Direction::ToHost, e.reply));
        }
        // The next request goes out 100 ms after this reply was due, even if none came. With the
        // default 10 ms, requests stand at 0, 110 and 220 ms, the times the trace test below uses
        // too.
        at_us += e.after_ms * 1000 + 100'000;
    }
    return c;
}

std::vector<Exchange> base() {
    return {{kTotal, kTotalReply}, {kRecent, kRecentReply}, {kDeleteAll, kDeleteReply}};
}

// Compares the unchanged base run, always first, with the given one, so in each text the value
// before "against" is the base's. The margin is 100'000 microseconds, printed as 100.0 ms.
std::vector<std::string> differences(const std::vector<Exchange>& other) {
    std::vector<std::string> out;
    for (const auto& d : capture::compare_calls(capture::calls_of(line_capture(base())),
                                                capture::calls_of(line_capture(other)), 100'000)) {
        out.push_back("call " + std::to_string(d.call) + " " + d.command + ": " + d.what);
    }
    return out;
}

// The host's read budget, as the comparison takes it.
constexpr std::int64_t kBudgetMs = decoder::kHostWaitUs / 1000;

// A reply 10 ms after its request against one the host waited its whole budget for.
std::string waited(const std::string& call) {
    // The 10 here is the default after_ms of Exchange, so the two have to change together. A call
    // without a complete reply is timed at the whole budget, even when some bytes came early, as
    // in the "a cut" case.
    const std::string budget = std::to_string(kBudgetMs);
    return call + ": timing moved " + std::to_string(kBudgetMs - 10) +
           ".0 ms: the reply after 10.0 ms against " + budget +
           ".0 ms, more than the margin of 100.0 ms";
}

struct Variant {
    const char* name;
    // A plain function pointer, so a case's lambda can't capture anything; it edits the copy of
    // the base run it is handed.
    void (*change)(std::vector<Exchange>& calls);
    std::vector<std::string> expected;
};

// Calls are counted from 1 and bytes from 0: changing c[0] gives "call 1", and the 5 at index 10
// gives "byte 10". Only the first differing byte is named, so the new counter's check bytes add no
// line. The 50 ms case also moves the third request 50 ms later and still expects nothing, because
// a reply is timed from its own request. In the late case the bytes come 2600 ms after the
// request, past the budget but before the next request, so they count as late bytes and not as a
// reply.
TEST(ReplayCheck, NamesEachDifferenceWithItsCallAndFirstByte) {
    const std::vector<Variant> cases = {
        {"the same, 50 ms slower", [](auto& c) { c[1].after_ms += 50; }, {}},
        {"another counter",
         [](auto& c) {
             c[0].reply = reply_frame(0x36, Bytes{0, 0, 6, 0, 0, 0x0B, 0xB8, 0, 0, 0, 2});
         },
         {"call 1 Pelmora_GetRcdTotalNum: reply differs at byte 10: 05 against 06"}},
        {"a bad S",
         [](auto& c) { c[1].reply[c[1].reply.size() - 2] ^= 1; },
         {"call 2 Pelmora_GetRecentRcd: reply differs at byte 28: 54 against 55",
          "call 2 Pelmora_GetRecentRcd: verdict \"ok\" against \"bad S check byte\""}},
        {"silence",
         [](auto& c) { c[2].reply.clear(); },
         {"call 3 Pelmora_DelAllRcd: reply is 12 bytes against 0 (the first 0 the same)",
          "call 3 Pelmora_DelAllRcd: verdict \"ok\" against \"no reply\"",
          waited("call 3 Pelmora_DelAllRcd")}},
        {"a cut",
         [](auto& c) { c[0].reply.resize(9); },
         {"call 1 Pelmora_GetRcdTotalNum: reply is 22 bytes against 9 (the first 9 the same)",
          "call 1 Pelmora_GetRcdTotalNum: verdict \"ok\" against \"cut after 9 of 22 bytes\"",
          waited("call 1 Pelmora_GetRcdTotalNum")}},
        {"a slow reply",
         [](auto& c) { c[1].after_ms = 510; },
         {"call 2 Pelmora_GetRecentRcd: timing moved 500.0 ms: the reply after 10.0 ms against "
          "510.0 ms, more than the margin of 100.0 ms"}},
        {"a late reply",
         [](auto& c) { c[1].after_ms = 2600; },
         {"call 2 Pelmora_GetRecentRcd: reply is 30 bytes against 0 (the first 0 the same)",
          "call 2 Pelmora_GetRecentRcd: late bytes is 0 bytes against 30 (the first 0 the same)",
          "call 2 Pelmora_GetRecentRcd: verdict \"ok\" against \"no reply\"",
          waited("call 2 Pelmora_GetRecentRcd")}},
        {"one call more",
         [](auto& c) {
             c.push_back({kTotal, kTotalReply});
         },
         {"call 4 Pelmora_GetRcdTotalNum: only in the second run"}},
    };
    for (const Variant& v : cases) {
        // A fresh copy for each case, so that one case's change does not reach the next.
        std::vector<Exchange> other = base();
        v.change(other);
        EXPECT_EQ(differences(other), v.expected) << v.name;
    }
}

// The replies come 12, 15 and 11 ms after their requests, against 10 ms in the base run, so they
// differ by 5 ms at most and stay within the margin. Only the first call has a verdict line; the
// others must still compare equal to calls whose verdict is "ok".
TEST(ReplayCheck, ATraceOfTheSameCallsIsTheSameAsTheLinesCapture) {
    const std::string trace =
        "2026-12-24T00:00:00.000 7 ventrix call Pelmora_GetRcdTotalNum(port=3, addr=1)\n"
        "2026-12-24T00:00:00.000 7 ventrix send " +
        test_support::hex(kTotal) +
        "\n"
        "2026-12-24T00:00:00.012 7 ventrix receive 22 of 22 bytes: " +
        test_support::hex(kTotalReply) +
        "\n"
        "2026-12-24T00:00:00.012 7 ventrix verdict ok\n"
        "2026-12-24T00:00:00.012 7 ventrix result Pelmora_GetRcdTotalNum -> 1\n"
        "2026-12-24T00:00:00.110 8 ventrix call Pelmora_GetRecentRcd(port=3, addr=1)\n"
        "2026-12-24T00:00:00.110 8 ventrix send " +
        test_support::hex(kRecent) +
        "\n"
        "2026-12-24T00:00:00.125 8 ventrix receive 30 of 30 bytes: " +
        test_support::hex(kRecentReply) +
        "\n"
        "2026-12-24T00:00:00.125 8 ventrix result Pelmora_GetRecentRcd -> 1\n"
        "2026-12-24T00:00:00.220 9 ventrix call Pelmora_DelAllRcd(port=3, addr=1)\n"
        "2026-12-24T00:00:00.220 9 ventrix send " +
        test_support::hex(kDeleteAll) +
        "\n"
        "2026-12-24T00:00:00.231 9 ventrix receive 12 of 12 bytes: " +
        test_support::hex(kDeleteReply) +
        "\n"
        "2026-12-24T00:00:00.231 9 ventrix result Pelmora_DelAllRcd -> 1\n";
    const capture::ReadOutcome read = capture::read_capture(trace);
    ASSERT_TRUE(read.ok()) << read.line << ": " << read.refused;
    const auto traced = capture::calls_of(read.capture);
    ASSERT_EQ(traced.size(), 3u);
    // The result comes from the trace's own result line. The line capture is built from byte
    // records alone, and the comparison below must not report that as a difference.
    EXPECT_EQ(traced[1].result, "Pelmora_GetRecentRcd -> 1");
    EXPECT_TRUE(
        capture::compare_calls(capture::calls_of(line_capture(base())), traced, 100'000).empty());
}

#ifdef CAPTURE_DOC
// The capture docs/capture.md shows as made by hand reads as it says: the host's wait with
// nothing back, then the late reply taken as the answer to its next request.
TEST(ReplayCheck, TheDocumentsHandMadeCaptureReadsAsDocumented) {
    std::ifstream doc(CAPTURE_DOC);
    std::string text;
    bool in_block = false;
    // Takes the indented block out of the document. It starts at the exact header line and ends at
    // the first line without four leading spaces, an empty one included. The text stays after the
    // block ends, until another header clears it.
    for (std::string line; std::getline(doc, line);) {
        const bool starts = line == "    ventrix-capture 1";
        if (starts) {
            text.clear();  // the last such block is the hand-made capture
        }
        in_block = starts || (in_block && line.rfind("    ", 0) == 0);
        if (in_block) {
            // A line inside the block is known to start with four spaces, so substr(4) can't go
            // past its end.
            text += line.substr(4) + "\n";
        }
    }
    const capture::ReadOutcome read = capture::read_capture(text);
    ASSERT_TRUE(read.ok()) << read.line << ": " << read.refused << "\n" << text;
    const auto calls = capture::calls_of(read.capture);
    ASSERT_EQ(calls.size(), 2u);
    // Unlike the "a late reply" case above, the bytes here come after the next request, so they
    // count as that call's reply and the first call has no late bytes to show for them.
    EXPECT_EQ(calls[0].verdict, "no reply");
    EXPECT_EQ(calls[1].verdict, "ok");
    EXPECT_EQ(calls[1].reply.size(), 30u);
    EXPECT_EQ(calls[1].reply[10], 0x01);  // the index of the first request
}
#endif

}  // namespace
