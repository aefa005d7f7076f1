// Replaying a capture, without a line: how a capture is cut into exchanges (a request in
// pieces, noise before the first request, a trace's short read), which recorded reply a
// request gets (repeats in order, then used up), what an unmatched request is told about, and
// the timing modes. The captures are written by hand in the documented format.
#include "sim/controller/replay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture_text.h"
#include "capture/card_mask.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/request_frame.h"

namespace {

using sim::Bytes;
using sim::ReplayTiming;
using sim::TimedRun;
using std::chrono::microseconds;
using test_support::bytes;

// A counters request and two different replies to it, an index read of record 1 and of 3.
const Bytes kTotal = bytes("96 34 55 22 01 FF 36 00 00 00 83");
const std::string kTotalHex = "96 34 55 22 01 FF 36 00 00 00 83";
const std::string kTotalReply1 =
    "96 34 55 22 FF 01 36 0B 00 00 05 00 00 0B B8 00 00 00 00 B6 7E 83";
const std::string kTotalReply2 =
    "96 34 55 22 FF 01 36 0B 00 00 04 00 00 0B B8 00 00 00 00 B5 7D 83";
const Bytes kRecord1 = bytes("96 34 55 22 01 FF 32 03 00 00 01 01 02 83");
const Bytes kRecord3 = bytes("96 34 55 22 01 FF 32 03 00 00 03 03 06 83");

std::vector<sim::RecordedExchange> exchanges(const std::string& text) {
    const capture::ReadOutcome read = capture::read_capture(text);
    EXPECT_TRUE(read.ok()) << read.line << ": " << read.refused;
    return sim::exchanges_of(read.capture);
}

sim::Replayer replayer(const std::string& text, ReplayTiming timing = ReplayTiming::Recorded) {
    sim::ReplayPlan plan;
    plan.exchanges = exchanges(text);
    plan.timing = timing;
    return sim::Replayer(std::move(plan));
}

// Noise before the first request, a request in two pieces, its reply in two runs, a request
// nothing answered, and the notes a writer left, which change nothing.
const std::string kHandWritten =
    "ventrix-capture 1\n"
    "# written by hand\n"
    "line 9600 8N1\n"
    "0.000 < 00 00\n"
    "1.000 > 96 34 55 22 01\n"
    "1.002 > FF 36 00 00 00 83\n"
    "1.030 < 96 34 55 22 FF 01 36 0B 00 00 05\n"
    "1.041 < 00 00 0B B8 00 00 00 00 B6 7E 83\n"
    "1.041 = reply answers 1.002 ok\n"
    "2.000 > 96 34 55 22 01 FF 32 03 00 00 01 01 02 83\n"
    "4.000 = no-reply 2.000 gave-up-at 2000\n"
    "4.100 > 96 34 55 22 01 FF 36 00 00 00 83\n"
    "6.700 < 96 34 55 22 FF 01 36 0B 00 00 04 00 00 0B B8 00 00 00 00 B5 7D 83\n";

TEST(ReplayExchanges, RequestsWholeWithWhatFollowedThem) {
    const auto got = exchanges(kHandWritten);
    ASSERT_EQ(got.size(), 3U);
    EXPECT_EQ(got[0].request, kTotal);
    EXPECT_EQ(got[0].request_us, 1'002'000);
    const std::vector<TimedRun> reply = {
        {microseconds{28'000}, bytes("96 34 55 22 FF 01 36 0B 00 00 05")},
        {microseconds{39'000}, bytes("00 00 0B B8 00 00 00 00 B6 7E 83")},
    };
    EXPECT_EQ(got[0].reply, reply);
    EXPECT_EQ(got[1].request, kRecord1);
    EXPECT_TRUE(got[1].reply.empty());
    // A reply long after its request (late, or answering an earlier one) keeps its delay.
    ASSERT_EQ(got[2].reply.size(), 1U);
    EXPECT_EQ(got[2].reply[0].offset, microseconds{2'600'000});
}

TEST(ReplayExchanges, TraceShortReadIsDueAtOnceFullReadAtItsTime) {
    const std::string trace =
        "2026-12-24T10:00:00.000 7 ventrix call Pelmora_GetRcdTotalNum(port=3, addr=1)\n"
        "2026-12-24T10:00:00.000 7 ventrix send " +
        kTotalHex +
        "\n"
        "2026-12-24T10:00:02.000 7 ventrix receive 5 of 22 bytes: 96 34 55 22 FF\n"
        "2026-12-24T10:00:02.000 7 ventrix result Pelmora_GetRcdTotalNum -> 0\n"
        "2026-12-24T10:00:03.000 7 ventrix call Pelmora_GetRcdTotalNum(port=3, addr=1)\n"
        "2026-12-24T10:00:03.000 7 ventrix send " +
        kTotalHex +
        "\n"
        "2026-12-24T10:00:03.040 7 ventrix receive 22 of 22 bytes: " +
        kTotalReply1 +
        "\n"
        "2026-12-24T10:00:03.040 7 ventrix result Pelmora_GetRcdTotalNum -> 1\n";
    const auto got = exchanges(trace);
    ASSERT_EQ(got.size(), 2U);
    ASSERT_EQ(got[0].reply.size(), 1U);
    EXPECT_EQ(got[0].reply[0].offset, microseconds{0});
    EXPECT_EQ(got[0].reply[0].bytes, bytes("96 34 55 22 FF"));
    ASSERT_EQ(got[1].reply.size(), 1U);
    EXPECT_EQ(got[1].reply[0].offset, microseconds{40'000});
}

TEST(Replayer, RepeatsGetTheRecordedRepliesInOrderThenAreUsedUp) {
    sim::Replayer r = replayer(kHandWritten);
    const sim::ReplayAnswer first = r.answer(kTotal);
    ASSERT_NE(first.exchange, nullptr);
    EXPECT_EQ(first.exchange->index, 0U);
    EXPECT_EQ(first.runs.size(), 2U);
    const sim::ReplayAnswer silent = r.answer(kRecord1);
    ASSERT_NE(silent.exchange, nullptr);
    EXPECT_TRUE(silent.runs.empty());
    EXPECT_NE(silent.note.find("no reply, as recorded"), std::string::npos) << silent.note;
    const sim::ReplayAnswer second = r.answer(kTotal);
    ASSERT_NE(second.exchange, nullptr);
    EXPECT_EQ(second.exchange->index, 2U);
    ASSERT_EQ(second.runs.size(), 1U);
    EXPECT_EQ(second.runs[0].bytes, bytes(kTotalReply2));

    const sim::ReplayAnswer third = r.answer(kTotal);
    EXPECT_EQ(third.exchange, nullptr);
    ASSERT_TRUE(third.unmatched);
    EXPECT_TRUE(third.unmatched->used_up);
    EXPECT_NE(third.note.find("used"), std::string::npos) << third.note;

    const sim::ReplayStatus s = r.status();
    EXPECT_EQ(s.exchanges, 3U);
    EXPECT_EQ(s.replayed, 3U);
    EXPECT_EQ(s.left(), 0U);
    EXPECT_EQ(s.position, 2U);
    EXPECT_EQ(s.position_us, 4'100'000);
    EXPECT_EQ(s.unmatched, 1U);

    r.rewind();
    EXPECT_EQ(r.status().replayed, 0U);
    EXPECT_EQ(r.answer(kTotal).exchange->index, 0U);
}

TEST(Replayer, UnmatchedRequestIsToldTheNearestRecordedOne) {
    sim::Replayer r = replayer(kHandWritten);
    const sim::ReplayAnswer a = r.answer(kRecord3);
    EXPECT_EQ(a.exchange, nullptr);
    ASSERT_TRUE(a.unmatched);
    EXPECT_FALSE(a.unmatched->used_up);
    EXPECT_EQ(a.unmatched->nearest, 1U);
    EXPECT_EQ(a.unmatched->nearest_request, kRecord1);
    EXPECT_EQ(a.unmatched->differs_at, 10U);
    EXPECT_NE(a.note.find("nearest recorded: exchange 2 96 34 55 22 01 FF 32"), std::string::npos)
        << a.note;
    EXPECT_NE(a.note.find("first difference at byte 10"), std::string::npos) << a.note;
    // Nothing was used up by it.
    EXPECT_EQ(r.status().replayed, 0U);
    ASSERT_EQ(r.status().recent_unmatched.size(), 1U);
    EXPECT_EQ(r.status().recent_unmatched[0].request, kRecord3);
}

TEST(Replayer, RecordedTimingKeepsDelaysAndPiecesTheOthersJoinThem) {
    const std::vector<TimedRun> recorded = {
        {microseconds{28'000}, bytes("96 34 55 22 FF 01 36 0B 00 00 05")},
        {microseconds{39'000}, bytes("00 00 0B B8 00 00 00 00 B6 7E 83")},
    };
    const std::vector<TimedRun> joined = {{microseconds{0}, bytes(kTotalReply1)}};
    const struct {
        ReplayTiming timing;
        const std::vector<TimedRun>& runs;
    } cases[] = {
        {ReplayTiming::Recorded, recorded},
        {ReplayTiming::Immediate, joined},
        {ReplayTiming::Paced, joined},
    };
    for (const auto& c : cases) {
        sim::Replayer r = replayer(kHandWritten, c.timing);
        EXPECT_EQ(r.answer(kTotal).runs, c.runs) << sim::replay_timing_name(c.timing);
        // Nothing came back to the second request, whatever the timing.
        EXPECT_TRUE(r.answer(kRecord1).runs.empty()) << sim::replay_timing_name(c.timing);
    }
}

// A capture made with --mask-cards holds masked serials, while the host at the desk sends the
// real ones: with the capture's key its requests are masked alike and match; without it they
// cannot.
TEST(Replayer, MaskedCaptureMatchesTheRealSerialsWithItsKey) {
    const capture::MaskKey key{0x0123456789ABCDEFULL};
    const Bytes real = test_support::request_frame(
        0x01, 0x51, {0x01, 0x12, 0x34, 0x56, 0x78, 0x02, 0x9A, 0xBC, 0xDE, 0xF0});
    Bytes masked = real;
    capture::CardMask(key).mask_frame(decoder::FrameDirection::Request, masked,
                                      decoder::DecodedKind::Frame);
    ASSERT_NE(masked, real);
    std::string hex;
    for (const std::uint8_t b : masked) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X ", b);
        hex += two;
    }
    hex.pop_back();
    const std::string text =
        "ventrix-capture 1\n"
        "1.000 > " +
        hex +
        "\n"
        "1.020 < 96 34 55 22 FF 01 51 01 00 AB AC 83\n";
    sim::ReplayPlan plan;
    plan.exchanges = exchanges(text);
    sim::Replayer unkeyed(plan);
    EXPECT_TRUE(unkeyed.answer(real).unmatched.has_value());
    plan.mask_key = key;
    sim::Replayer keyed(plan);
    const sim::ReplayAnswer a = keyed.answer(real);
    EXPECT_FALSE(a.unmatched.has_value()) << a.note;
    EXPECT_EQ(a.runs.size(), 1U);
}

}  // namespace
