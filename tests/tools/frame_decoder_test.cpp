// The frame decoder on frames written out byte by byte from the protocol (not built with the
// library's frame builder): every command's request and reply, the faults a reply can carry,
// cut frames, noise and bytes arriving in pieces.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "decoder/frame_decoder.h"
#include "decoder/frame_json.h"
#include "decoder/frame_text.h"
#include "tests/support/bytes.h"
#include "tests/support/literal_frames.h"

namespace {

using decoder::DecodedFrame;
using decoder::DecodedKind;
using decoder::FrameDecoder;
using test_support::Bytes;
using ventrix::FrameVerdict;

constexpr auto kRequest = decoder::FrameDirection::Request;
constexpr auto kReply = decoder::FrameDirection::Reply;

Bytes bytes(const std::string& hex) {
    std::istringstream in(hex);
    Bytes out;
    std::string b;
    while (in >> b) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
    }
    return out;
}

std::vector<DecodedFrame> feed(FrameDecoder& d, decoder::FrameDirection dir, const std::string& hex,
                               std::optional<std::int64_t> t = std::nullopt) {
    const Bytes b = bytes(hex);
    return d.feed(dir, b, t);
}

// The line without its time and raw bytes.
std::string body(const DecodedFrame& f) {
    const std::string line = decoder::format_frame_line(f);
    return line.substr(0, line.rfind(" | "));
}

TEST(FrameDecoder, DecodesEveryCommandsRequestAndReply) {
    for (const test_support::LiteralExchange& e : test_support::kLiteralExchanges) {
        SCOPED_TRACE(e.name);
        FrameDecoder d;
        const auto requests = feed(d, kRequest, e.request);
        ASSERT_EQ(requests.size(), 1U);
        EXPECT_EQ(requests[0].kind, DecodedKind::Frame);
        EXPECT_EQ(decoder::format_frame_line(requests[0]),
                  std::string("request ") + e.request_text + " | " + e.request);
        const auto replies = feed(d, kReply, e.reply);
        ASSERT_EQ(replies.size(), 1U);
        EXPECT_EQ(replies[0].verdict, FrameVerdict::Ok);
        EXPECT_EQ(body(replies[0]), std::string("reply ") + e.reply_text);
        EXPECT_EQ(d.pending(kRequest) + d.pending(kReply), 0U);
    }
}

TEST(FrameDecoder, WriteOnlyCommandToAddressZero) {
    FrameDecoder d;
    const auto f = feed(d, kRequest, "96 34 55 22 00 FF E0 02 00 01 01 02 83");
    ASSERT_EQ(f.size(), 1U);
    EXPECT_EQ(body(f[0]), "request CmdE0 E0 to=00 from=FF flag=1 X=01 S=02 end=83 ok");
}

// A request for the counters, then a reply of 22 bytes with one fault each.
struct FaultCase {
    const char* what;
    const char* reply;
    FrameVerdict verdict;
    const char* checks;
};

const FaultCase kFaults[] = {
    {"wrong addressee", "96 34 55 22 00 01 36 0B 00 01 02 00 00 01 00 00 00 00 FF FD 00 83",
     FrameVerdict::WrongAddressee, "X=FD S=00 end=83 wrong addressee"},
    {"wrong command", "96 34 55 22 FF 01 37 0B 00 01 02 00 00 01 00 00 00 00 FF FD 00 83",
     FrameVerdict::WrongCommand, "X=FD S=00 end=83 wrong command"},
    {"bad X", "96 34 55 22 FF 01 36 0B 00 01 02 00 00 01 00 00 00 00 FF 02 00 83",
     FrameVerdict::BadX, "X=02 (expected FD) S=00 end=83 bad X check byte"},
    {"bad S", "96 34 55 22 FF 01 36 0B 00 01 02 00 00 01 00 00 00 00 FF FD FF 83",
     FrameVerdict::BadS, "X=FD S=FF (expected 00) end=83 bad S check byte"},
    {"bad end", "96 34 55 22 FF 01 36 0B 00 01 02 00 00 01 00 00 00 00 FF FD 00 7C",
     FrameVerdict::BadEndMarker, "X=FD S=00 end=7C (expected 83) bad end marker"},
    // The host does not read the from-address or the length byte.
    {"other from-address and length byte",
     "96 34 55 22 FF 07 36 05 00 01 02 00 00 01 00 00 00 00 FF FD 00 83", FrameVerdict::Ok,
     "X=FD S=00 end=83 ok (length byte 5, payload 11)"},
};

TEST(FrameDecoder, ReplyFaultsInTheOrderTheHostChecks) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.what);
        FrameDecoder d;
        feed(d, kRequest, "96 34 55 22 01 FF 36 00 00 00 83");
        const auto f = feed(d, kReply, c.reply);
        ASSERT_EQ(f.size(), 1U);
        EXPECT_EQ(f[0].kind, DecodedKind::Frame);
        EXPECT_EQ(f[0].verdict, c.verdict);
        const std::string text = body(f[0]);
        EXPECT_EQ(text.substr(text.size() - std::string(c.checks).size()), c.checks) << text;
        ASSERT_TRUE(f[0].request_code.has_value());
        EXPECT_EQ(*f[0].request_code, 0x36);
    }
}

TEST(FrameDecoder, BadCheckBytesInARequest) {
    FrameDecoder d;
    const auto f = feed(d, kRequest, "96 34 55 22 01 FF 32 03 00 12 34 26 6D 83");
    ASSERT_EQ(f.size(), 1U);
    EXPECT_EQ(f[0].verdict, FrameVerdict::BadS);
    EXPECT_EQ(f[0].s.expected, 0x6C);
    EXPECT_EQ(f[0].s.found, 0x6D);
    EXPECT_TRUE(f[0].x.ok());
}

TEST(FrameDecoder, ReplyThatStopsIsCutAtTheEndOfInput) {
    FrameDecoder d;
    feed(d, kRequest, "96 34 55 22 01 FF 32 03 00 12 34 26 6C 83");
    EXPECT_TRUE(feed(d, kReply, "96 34 55 22 FF 01 32 13 A0 A1").empty());
    const auto f = d.flush(kReply);
    ASSERT_EQ(f.size(), 1U);
    EXPECT_EQ(body(f[0]), "reply cut after 10 of 30 bytes Pelmora_GetRcdByIndex 32 to=FF from=01");
    // Fewer bytes than a header: still cut, with no size to compare with.
    feed(d, kRequest, "96 34 55 22 01 FF 32 03 00 12 34 26 6C 83");
    feed(d, kReply, "96 34 55 22 FF");
    EXPECT_EQ(body(d.flush(kReply).at(0)), "reply cut after 5 bytes");
}

TEST(FrameDecoder, NextRequestCutsAReplyStillArriving) {
    FrameDecoder d;
    feed(d, kRequest, "96 34 55 22 01 FF 36 00 00 00 83");
    feed(d, kReply, "96 34 55 22 FF 01 36 0B 00");
    const auto f = feed(d, kRequest, "96 34 55 22 01 FF 33 00 00 00 83");
    ASSERT_EQ(f.size(), 2U);
    EXPECT_EQ(f[0].kind, DecodedKind::Cut);
    EXPECT_EQ(f[0].direction, kReply);
    EXPECT_EQ(f[1].kind, DecodedKind::Frame);
    EXPECT_STREQ(decoder::command_name(f[1]), "Pelmora_GetRecentRcd");
    // The next reply is read as an answer to the new request.
    const auto r = feed(
        d, kReply,
        "96 34 55 22 FF 01 33 13 00 00 00 00 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 00 0F 38 "
        "83");
    ASSERT_EQ(r.size(), 1U);
    EXPECT_EQ(r[0].verdict, FrameVerdict::Ok);
}

TEST(FrameDecoder, CutFrameFollowedByAWholeOne) {
    // Without a request to go by, the first reply takes its length from its own command and
    // swallows the start of the second; the marker inside shows where the second begins.
    FrameDecoder d;
    const auto f = feed(d, kReply,
                        "96 34 55 22 FF 01 4A 01 "
                        "96 34 55 22 FF 01 38 01 01 01 02 83");
    ASSERT_EQ(f.size(), 2U);
    EXPECT_EQ(body(f[0]), "reply cut after 8 of 12 bytes Pelmora_DelRcdByIndex 4A to=FF from=01");
    EXPECT_EQ(body(f[1]), "reply Pelmora_DelAllRcd 38 to=FF from=01 bytes=01 X=01 S=02 end=83 ok");

    // The same when the second begins in the last bytes of the first and arrives in a second
    // piece: the decoder waits for the marker rather than take the first as whole.
    FrameDecoder p;
    EXPECT_TRUE(feed(p, kReply, "96 34 55 22 FF 01 4A 01 00 00 00 96").empty());
    const auto g = feed(p, kReply, "34 55 22 FF 01 38 01 01 01 02 83");
    ASSERT_EQ(g.size(), 2U);
    EXPECT_EQ(body(g[0]), "reply cut after 11 of 12 bytes Pelmora_DelRcdByIndex 4A to=FF from=01");
    EXPECT_EQ(g[1].verdict, FrameVerdict::Ok);
}

TEST(FrameDecoder, NoiseBeforeBetweenAndAfterFrames) {
    FrameDecoder d;
    const auto f = feed(d, kRequest,
                        "00 11 22 96 34 55 22 01 FF 36 00 00 00 83 96 34 "
                        "96 34 55 22 01 FF 33 00 00 00 83 AA 96");
    ASSERT_EQ(f.size(), 6U);
    EXPECT_EQ(decoder::format_frame_line(f[0]), "request noise, 3 bytes | 00 11 22");
    EXPECT_EQ(f[1].kind, DecodedKind::Frame);
    EXPECT_EQ(decoder::format_frame_line(f[2]), "request noise, 2 bytes | 96 34");
    // The host sent its next request without a reply to the first: it gave up on it.
    EXPECT_EQ(f[3].kind, DecodedKind::NoReply);
    EXPECT_EQ(f[4].kind, DecodedKind::Frame);
    EXPECT_EQ(decoder::format_frame_line(f[5]), "request noise, 1 byte | AA");
    // A lone 96 may start a marker: it waits, and is a frame cut after one byte when the
    // input ends there.
    EXPECT_EQ(d.pending(kRequest), 1U);
    const auto rest = d.flush(kRequest);
    ASSERT_EQ(rest.size(), 1U);
    EXPECT_EQ(decoder::format_frame_line(rest[0]), "request cut after 1 byte | 96");
}

TEST(FrameDecoder, PiecesCarryTheirTimesAndTheReplyTime) {
    const Bytes request = bytes("96 34 55 22 01 FF 32 03 00 12 34 26 6C 83");
    const Bytes reply = bytes(
        "96 34 55 22 FF 01 32 13 A0 A1 A2 A3 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E B0 BF 5E "
        "83");
    FrameDecoder d;
    std::vector<DecodedFrame> got;
    std::int64_t t = 1000;
    for (std::uint8_t b : request) {
        for (auto& f : d.feed(kRequest, std::span(&b, 1), t += 1000)) {
            got.push_back(std::move(f));
        }
    }
    t += 40000;
    for (std::uint8_t b : reply) {
        for (auto& f : d.feed(kReply, std::span(&b, 1), t += 1000)) {
            got.push_back(std::move(f));
        }
    }
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(got[0].start_us, 2000);
    EXPECT_EQ(got[0].end_us, 15000);
    EXPECT_EQ(got[1].start_us, 56000);
    EXPECT_EQ(got[1].reply_after_us, 41000);
    EXPECT_EQ(got[1].verdict, FrameVerdict::Ok);
    const std::string line = decoder::format_frame_line(got[1]);
    EXPECT_EQ(line.substr(0, 6), "0.056 ");
    EXPECT_NE(line.find(" ok, after 41.000 ms | "), std::string::npos) << line;
}

TEST(FrameDecoder, PayloadThatDoesNotFitItsCommand) {
    FrameDecoder d;
    // A by-index read with two payload bytes instead of three; an unknown command.
    const auto f = feed(d, kRequest,
                        "96 34 55 22 01 FF 32 02 12 34 26 6C 83 "
                        "96 34 55 22 01 FF 99 01 07 07 0E 83");
    ASSERT_EQ(f.size(), 3U);
    EXPECT_EQ(body(f[0]),
              "request Pelmora_GetRcdByIndex 32 to=01 from=FF payload=1234 X=26 S=6C end=83 ok "
              "(payload of 2 bytes, Pelmora_GetRcdByIndex takes 3)");
    EXPECT_EQ(f[1].kind, DecodedKind::NoReply);
    EXPECT_EQ(body(f[2]), "request unknown 99 to=01 from=FF payload=07 X=07 S=0E end=83 ok");
}

// The JSON form, member by member, for a whole frame and a cut one.
TEST(FrameDecoder, JsonForm) {
    FrameDecoder d;
    const auto f = feed(d, kRequest, "96 34 55 22 01 FF 51 05 01 12 34 56 78 09 1E 83", 1500);
    ASSERT_EQ(f.size(), 1U);
    const nlohmann::json whole = nlohmann::json::parse(decoder::format_frame_json(f[0]));
    const nlohmann::json pass = {{"expected", "0x09"}, {"found", "0x09"}, {"ok", true}};
    const nlohmann::json expected_whole = {
        {"direction", "request"},
        {"kind", "frame"},
        {"start_ms", 1.5},
        {"end_ms", 1.5},
        {"hex", "96 34 55 22 01 FF 51 05 01 12 34 56 78 09 1E 83"},
        {"length", 16},
        {"expected_length", 16},
        {"command", {{"code", "0x51"}, {"name", "Pelmora_AddList"}}},
        {"to", "0x01"},
        {"from", "0xFF"},
        {"length_byte", 5},
        {"payload", "01 12 34 56 78"},
        {"fields",
         {{{"name", "count"}, {"value", 1}}, {{"name", "entries"}, {"value", {"12 34 56 78"}}}}},
        {"checks",
         {{"x", pass},
          {"s", {{"expected", "0x1E"}, {"found", "0x1E"}, {"ok", true}}},
          {"end", {{"expected", "0x83"}, {"found", "0x83"}, {"ok", true}}}}},
        {"verdict", "ok"},
        {"ok", true},
        {"note", ""},
        {"foreign", nullptr},
        {"request_code", nullptr},
        {"reply_ms", nullptr},
        {"late", false},
        {"answers_earlier", false},
        {"answered_index", nullptr},
        {"answered_at_ms", nullptr},
        {"warnings", nlohmann::json::array()}};
    EXPECT_EQ(whole, expected_whole) << whole;
    feed(d, kReply, "96 34 55 22 FF 01 51", 9500);
    const auto cut = d.flush(kReply);
    ASSERT_EQ(cut.size(), 1U);
    const nlohmann::json part = nlohmann::json::parse(decoder::format_frame_json(cut[0]));
    EXPECT_EQ(part["kind"], "cut");
    EXPECT_EQ(part["hex"], "96 34 55 22 FF 01 51");
    EXPECT_EQ(part["length"], 7);
    EXPECT_EQ(part["verdict"], "cut short");
    EXPECT_TRUE(part["checks"].is_null());
    EXPECT_EQ(part["request_code"], "0x51");
    EXPECT_EQ(part["reply_ms"], 8.0);
}

}  // namespace
