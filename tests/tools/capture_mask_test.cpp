// A capture recorded from a line as the monitor records it: the runs as they were seen, the
// decoder's conclusions as notes, and with --mask-cards the card serials masked consistently
// (the same serial the same mask, in list entries and in records) with frames that still check
// as they did.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "capture/capture_recorder.h"
#include "capture/capture_text.h"
#include "tests/support/bytes.h"
#include "tests/support/request_frame.h"

namespace {

using capture::Direction;
using decoder::DecodedFrame;
using decoder::DecodedKind;
using decoder::FrameDirection;
using test_support::Bytes;
using test_support::request_frame;

constexpr std::uint8_t kAddList = 0x51;
constexpr std::uint8_t kRecentRecord = 0x33;
const Bytes kFirst{0x12, 0x34, 0x56, 0x78};
const Bytes kSecond{0x9A, 0xBC, 0xDE, 0xF0};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes reply_frame(std::uint8_t command, const Bytes& payload) {
    Bytes frame = request_frame(0xFF, command, payload);
    frame[5] = 0x01;
    return frame;
}

Bytes add_list(const Bytes& a, const Bytes& b) {
    return request_frame(0x01, kAddList, cat({{0x01}, a, {0x02}, b}));
}

// A record whose bytes 2..5 hold a serial, the rest what the controller keeps beside it.
Bytes record_reply(const Bytes& serial) {
    return reply_frame(kRecentRecord,
                       cat({{0x00, 0x00, 0x00, 0x00, 0x11, 0x22},
                            serial,
                            {0x26, 0x12, 0x23, 0x19, 0x10, 0x00, 0x00, 0x00, 0x00}}));
}

struct SeenRun {
    std::int64_t time_us;
    Direction direction;
    Bytes bytes;
};

// The line: two list downloads naming the first serial, one of them with a wrong S, and a
// record that carries it; frames arrive in pieces.
std::vector<SeenRun> line() {
    Bytes bad_s = add_list(kFirst, kFirst);
    bad_s[bad_s.size() - 2] ^= 0x40;
    const Bytes first = add_list(kFirst, kSecond);
    return {
        {0, Direction::ToController, Bytes(first.begin(), first.begin() + 7)},
        {1000, Direction::ToController, Bytes(first.begin() + 7, first.end())},
        {15000, Direction::ToHost, reply_frame(kAddList, {0x00})},
        {20000, Direction::ToController, request_frame(0x01, kRecentRecord, {})},
        {40000, Direction::ToHost, record_reply(kFirst)},
        {50000, Direction::ToController, bad_s},
        {70000, Direction::ToHost, reply_frame(kAddList, {0x00})},
    };
}

// What the monitor does: each run to the capture, then to the decoder, whose frames go to the
// capture as well.
std::string record(const std::vector<SeenRun>& runs, std::optional<capture::MaskKey> key) {
    std::string text;
    capture::CaptureRecorder recorder([&text](std::string_view t) { text += t; }, key);
    recorder.start({}, "test");
    decoder::FrameDecoder decoder;
    for (const SeenRun& r : runs) {
        recorder.on_bytes(r.time_us, r.direction, r.bytes);
        const FrameDirection d = r.direction == Direction::ToController ? FrameDirection::Request
                                                                        : FrameDirection::Reply;
        recorder.on_frames(decoder.feed(d, r.bytes, r.time_us), r.time_us);
    }
    recorder.on_frames(decoder.flush_all(), 80000);
    recorder.finish();
    return text;
}

std::vector<SeenRun> runs_of(const std::string& text) {
    const capture::ReadOutcome read = capture::read_capture(text);
    EXPECT_TRUE(read.ok()) << read.line << ": " << read.refused;
    std::vector<SeenRun> runs;
    for (const capture::Record& r : read.capture.records) {
        if (r.kind == capture::RecordKind::Bytes) {
            runs.push_back({r.time_us, r.direction, r.bytes});
        }
    }
    return runs;
}

std::vector<DecodedFrame> frames_of(const std::vector<SeenRun>& runs) {
    decoder::FrameDecoder decoder;
    std::vector<DecodedFrame> out;
    for (const SeenRun& r : runs) {
        auto got = decoder.feed(r.direction == Direction::ToController ? FrameDirection::Request
                                                                       : FrameDirection::Reply,
                                r.bytes, r.time_us);
        out.insert(out.end(), got.begin(), got.end());
    }
    auto rest = decoder.flush_all();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Bytes serial_at(const DecodedFrame& f, std::size_t offset) {
    return Bytes(f.raw.begin() + static_cast<long>(offset),
                 f.raw.begin() + static_cast<long>(offset) + 4);
}

TEST(CaptureRecorder, WritesEveryRunAsSeenAndTheDecodersConclusions) {
    const std::string text = record(line(), std::nullopt);
    const std::vector<SeenRun> runs = runs_of(text);
    const std::vector<SeenRun> seen = line();
    ASSERT_EQ(runs.size(), seen.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].time_us, seen[i].time_us);
        EXPECT_EQ(runs[i].direction, seen[i].direction);
        EXPECT_EQ(runs[i].bytes, seen[i].bytes);
    }
    EXPECT_NE(text.find("0.015000 = reply Pelmora_AddList ok after 0.014000\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("0.050000 = request Pelmora_AddList bad S check byte\n"), std::string::npos)
        << text;
}

TEST(CaptureRecorder, MasksSerialsAlikeAndFramesStillCheckAsTheyDid) {
    const capture::MaskKey key{0x0123456789ABCDEF};
    const std::string text = record(line(), key);
    EXPECT_EQ(text.find("12 34 56 78"), std::string::npos) << text;
    EXPECT_EQ(text.find("9A BC DE F0"), std::string::npos) << text;

    const std::vector<DecodedFrame> original = frames_of(line());
    const std::vector<DecodedFrame> masked = frames_of(runs_of(text));
    ASSERT_EQ(masked.size(), original.size());
    for (std::size_t i = 0; i < masked.size(); ++i) {
        EXPECT_EQ(masked[i].kind, original[i].kind) << i;
        EXPECT_EQ(masked[i].verdict, original[i].verdict) << i;
        EXPECT_EQ(masked[i].raw.size(), original[i].raw.size()) << i;
    }
    // Frames: list, its reply, record request, record reply, list with a wrong S, its reply.
    ASSERT_EQ(masked.size(), 6u);
    const Bytes first_masked = serial_at(masked[0], 9);
    const Bytes second_masked = serial_at(masked[0], 14);
    EXPECT_NE(first_masked, kFirst);
    EXPECT_NE(first_masked, second_masked);
    EXPECT_EQ(serial_at(masked[3], 8 + 6), first_masked);  // in the record
    EXPECT_EQ(serial_at(masked[4], 9), first_masked);      // in the later list, twice
    EXPECT_EQ(serial_at(masked[4], 14), first_masked);
    EXPECT_EQ(masked[4].verdict, ventrix::FrameVerdict::BadS);
    // The record's other bytes stay as they were.
    EXPECT_EQ(Bytes(masked[3].raw.begin() + 8, masked[3].raw.begin() + 14),
              Bytes(original[3].raw.begin() + 8, original[3].raw.begin() + 14));

    // The same key masks another capture alike; another key does not.
    EXPECT_EQ(record(line(), key), text);
    EXPECT_NE(serial_at(frames_of(runs_of(record(line(), capture::MaskKey{1})))[0], 9),
              first_masked);
}

TEST(CardMask, IsAPermutationOfSerials) {
    const capture::CardMask mask(capture::MaskKey{42});
    std::map<capture::Serial, capture::Serial> seen;
    for (std::uint32_t v = 0; v < 70000; v += 1) {
        const capture::Serial s{0x00, static_cast<std::uint8_t>(v >> 16),
                                static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
        const capture::Serial m = mask.mask(s);
        EXPECT_TRUE(seen.emplace(m, s).second) << "two serials share a mask";
        EXPECT_EQ(mask.mask(s), m);
    }
    EXPECT_FALSE(capture::parse_mask_key("0123456789abcde").has_value());
    EXPECT_FALSE(capture::parse_mask_key("0123456789abcdeg").has_value());
    EXPECT_EQ(capture::parse_mask_key("0123456789abcdef")->value, 0x0123456789ABCDEFu);
}

}  // namespace
