// What the decoder makes of a controller that answers after the host has given up (2000 ms):
// the silent wait, the late reply the host takes for the answer to its next request, and that
// request's own reply; with the record index the reply echoes, and by order without one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "controller/frame.h"
#include "decoder/frame_decoder.h"
#include "decoder/frame_json.h"
#include "decoder/frame_text.h"
#include "tools/ventrix/decode_command.h"

namespace {

using decoder::DecodedFrame;
using decoder::DecodedKind;
using decoder::FrameDecoder;
using decoder::FrameDirection;

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kMs = 1000;

// A whole frame from the library's own builder: what is tested here is the pairing, not the
// frame rules.
Bytes frame(std::uint8_t to, std::uint8_t from, std::uint8_t code, const Bytes& payload) {
    Bytes out(payload.size() + ventrix::kFrameOverhead);
    ventrix::build_frame(to, from, code, payload.data(), static_cast<std::uint8_t>(payload.size()),
                         out.data());
    return out;
}

Bytes record_request(std::uint16_t index) {
    return frame(
        0x01, 0xFF, 0x32,
        {0x00, static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index & 0xFF)});
}

// The controller's record reply: 00, the index it read, a status, 14 record bytes, a sum.
Bytes record_reply(std::uint16_t index, std::uint8_t fill) {
    Bytes payload(19, fill);
    payload[0] = 0x00;
    payload[1] = static_cast<std::uint8_t>(index >> 8);
    payload[2] = static_cast<std::uint8_t>(index & 0xFF);
    payload[3] = 0x01;
    return frame(0xFF, 0x01, 0x32, payload);
}

struct Line {
    FrameDirection direction;
    Bytes bytes;
    std::int64_t at_ms;
};

std::vector<DecodedFrame> decode(const std::vector<Line>& lines) {
    FrameDecoder d;
    std::vector<DecodedFrame> out;
    for (const Line& l : lines) {
        for (auto& f : d.expire(l.at_ms * kMs)) {
            out.push_back(std::move(f));
        }
        for (auto& f : d.feed(l.direction, l.bytes, l.at_ms * kMs)) {
            out.push_back(std::move(f));
        }
    }
    for (auto& f : d.flush_all()) {
        out.push_back(std::move(f));
    }
    return out;
}

// fault-once slow:2600 on the first of two record reads, the second sent as the first fails.
TEST(DecodedLateReply, PairedWithTheRequestItAnswersByItsEchoedIndex) {
    const auto f = decode({{FrameDirection::Request, record_request(1), 0},
                           {FrameDirection::Request, record_request(2), 2001},
                           {FrameDirection::Reply, record_reply(1, 0xA1), 2600},
                           {FrameDirection::Reply, record_reply(2, 0xA2), 2610}});
    ASSERT_EQ(f.size(), 5U);
    // The first wait: nothing came back within the host's 2000 ms.
    EXPECT_EQ(f[1].kind, DecodedKind::NoReply);
    EXPECT_EQ(f[1].start_us, 2000 * kMs);
    EXPECT_EQ(decoder::format_frame_line(f[1]),
              "2.000 reply Pelmora_GetRcdByIndex 32: no reply \u2014 the host gave up at 2000 ms");
    // The late reply the host read as the answer to index 2: it echoes index 1.
    const DecodedFrame& late = f[3];
    EXPECT_EQ(late.verdict, ventrix::FrameVerdict::Ok);  // the host's checks all pass
    EXPECT_TRUE(late.late);
    EXPECT_TRUE(late.answers_earlier);
    EXPECT_EQ(late.answered_index, 1U);
    EXPECT_EQ(late.reply_after_us, 2600 * kMs);
    const std::string line = decoder::format_frame_line(late);
    EXPECT_NE(line.find(" index=1 "), std::string::npos) << line;
    EXPECT_NE(line.find(" ok, after 2600.000 ms, late: the host gave up at 2000 ms, answers an "
                        "earlier request (index 1) | "),
              std::string::npos)
        << line;
    const std::string json = decoder::format_frame_json(late);
    EXPECT_NE(json.find(R"("late":true,"answers_earlier":true,"answered_index":1,)"),
              std::string::npos)
        << json;
    // Index 2's own reply, which no host read, paired with its request.
    const DecodedFrame& own = f[4];
    EXPECT_FALSE(own.late);
    EXPECT_FALSE(own.answers_earlier);
    EXPECT_EQ(own.reply_after_us, 609 * kMs);
}

// A reply without an index may answer the request the host gave up on (a slow controller) or
// the host's next one (a controller that dropped the first): the host's is taken. What came when
// nothing waited any more is still told late.
TEST(DecodedLateReply, WithoutAnIndexTheHostsRequestIsTaken) {
    const Bytes total = frame(0x01, 0xFF, 0x36, {});
    const Bytes reply = frame(0xFF, 0x01, 0x36, Bytes(11, 0x00));
    const auto f = decode({{FrameDirection::Request, total, 0},
                           {FrameDirection::Request, total, 2100},
                           {FrameDirection::Reply, reply, 2400},
                           {FrameDirection::Reply, reply, 5200}});
    ASSERT_EQ(f.size(), 5U);
    EXPECT_EQ(f[1].kind, DecodedKind::NoReply);
    EXPECT_FALSE(f[3].late || f[3].answers_earlier);
    EXPECT_EQ(f[3].reply_after_us, 300 * kMs);
    EXPECT_TRUE(f[4].late);
    EXPECT_FALSE(f[4].answers_earlier);
    EXPECT_EQ(f[4].reply_after_us, 3100 * kMs);
}

TEST(DecodedLateReply, ASilentWaitIsToldOnceWhenTheHostsTimeIsUp) {
    FrameDecoder d;
    ASSERT_EQ(d.feed(FrameDirection::Request, record_request(5), 1000 * kMs).size(), 1U);
    EXPECT_TRUE(d.expire(2999 * kMs).empty());
    const auto gone = d.expire(3000 * kMs);
    ASSERT_EQ(gone.size(), 1U);
    EXPECT_EQ(gone[0].kind, DecodedKind::NoReply);
    EXPECT_TRUE(d.expire(9000 * kMs).empty());
    // Nor when the host's next request comes.
    EXPECT_EQ(d.feed(FrameDirection::Request, record_request(6), 9000 * kMs).size(), 1U);
    // A reply on time, or noise, is no silent wait.
    FrameDecoder answered;
    answered.feed(FrameDirection::Request, record_request(5), 0);
    answered.feed(FrameDirection::Reply, Bytes{0x00, 0x11}, 5 * kMs);
    EXPECT_TRUE(answered.expire(2500 * kMs).empty());
    EXPECT_EQ(answered.feed(FrameDirection::Request, record_request(6), 2600 * kMs).size(), 1U);
}

// decode of a library trace: the read that ended with nothing is shown as the silent wait.
TEST(DecodedLateReply, DecodeOfATracePrintsTheSilentExchange) {
    std::istringstream in(
        "2026-12-24T10:00:00.000 7 ventrix call Pelmora_GetRcdByIndex(port=3, addr=1, index=5)\n"
        "2026-12-24T10:00:00.001 7 ventrix send 96 34 55 22 01 FF 32 03 00 00 05 05 0A 83\n"
        "2026-12-24T10:00:02.001 7 ventrix receive 0 of 30 bytes\n"
        "2026-12-24T10:00:02.001 7 ventrix verdict the controller did not answer within 2 s\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(ventrix_cli::run_decode(in, out, err, false), 0);
    EXPECT_NE(
        out.str().find("\n2.001 reply Pelmora_GetRcdByIndex 32: no reply \u2014 the host gave "
                       "up at 2000 ms\n"),
        std::string::npos)
        << out.str();
}

}  // namespace
