/*
 * Checks how the simulator cuts a stream of bytes into requests and rejected input. Bytes go in
 * through feed() in pieces of varying size, and the events that come back are reduced to Found
 * values, so that results compare by kind and bytes. What the parser still holds at the end comes
 * out only through flush(). The main rule under test is that the result depends on the bytes alone
 * and not on where the pieces break.
 */
#include "sim/controller/request_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hex_bytes.h"
#include "tests/support/param_name.h"

namespace {

using sim::Bytes;
using sim::ParseEvent;
using sim::RequestParser;
using test_support::bytes;
using test_support::join;

// The payload is 00 12 34. X is its XOR, 12 ^ 34 = 26, and S is its sum plus X, 12 + 34 + 26 = 6C,
// in hex.
const Bytes kWorked = bytes("96 34 55 22 01 FF 32 03 00 12 34 26 6C 83");
const Bytes kDelAll = bytes("96 34 55 22 01 FF 38 03 00 00 00 00 00 83");
// The shortest frame, 11 bytes: with no payload, X and S are both zero.
const Bytes kEmpty = bytes("96 34 55 22 07 FF 36 00 00 00 83");

// What a test expects to find: a request or rejected input, with its bytes.
struct Found {
    bool request;
    Bytes bytes;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) {
    *os << (f.request ? "request" : "rejected") << " [" << f.bytes.size() << " bytes]";
}

Found req(const Bytes& b) {
    return {true, b};
}
Found bad(const Bytes& b) {
    return {false, b};
}

std::vector<Found> found(const std::vector<ParseEvent>& events) {
    std::vector<Found> out;
    out.reserve(events.size());
    for (const ParseEvent& e : events) {
        // Only the member that is_request selects is read.
        out.push_back({e.is_request, e.is_request ? e.request.raw : e.rejected.bytes});
    }
    return out;
}

void add(std::vector<Found>& to, const std::vector<ParseEvent>& events) {
    const std::vector<Found> f = found(events);
    to.insert(to.end(), f.begin(), f.end());
}

// Feeds the line in pieces that end at the given cut positions.
std::vector<Found> feed_cut(const Bytes& line, const std::vector<std::size_t>& cuts) {
    RequestParser parser;
    std::vector<Found> out;
    std::size_t at = 0;
    // Cuts must rise and stay within the line, because cut - at is unsigned and would wrap. Cuts 4
    // and 9 on 14 bytes give pieces of 4, 5 and 5. Nothing is flushed, so bytes still held do not
    // show in the result.
    for (std::size_t cut : cuts) {
        add(out, parser.feed({line.data() + at, cut - at}));
        at = cut;
    }
    add(out, parser.feed({line.data() + at, line.size() - at}));
    return out;
}

TEST(RequestParser, FindsTheFrameWhereverThePiecesBreak) {
    // Every one of the 2^13 ways to split the 14-byte frame into pieces.
    const std::size_t gaps = kWorked.size() - 1;
    // Bit i set means a cut after byte i. Mask 5 has bits 0 and 2, so the cuts are 1 and 3 and the
    // pieces 1, 2 and 11 bytes long.
    for (unsigned mask = 0; mask < (1U << gaps); ++mask) {
        std::vector<std::size_t> cuts;
        for (std::size_t i = 0; i < gaps; ++i) {
            if ((mask & (1U << i)) != 0) {
                cuts.push_back(i + 1);
            }
        }
        ASSERT_EQ(feed_cut(kWorked, cuts), std::vector<Found>{req(kWorked)}) << "mask " << mask;
    }
}

TEST(RequestParser, ReportsTheFieldsOfARequest) {
    RequestParser parser;
    const std::vector<ParseEvent> events = parser.feed(kWorked);
    ASSERT_EQ(events.size(), 1U);
    const sim::Request& r = events[0].request;
    EXPECT_EQ(r.to, 0x01);
    EXPECT_EQ(r.from, 0xFF);
    EXPECT_EQ(r.command, 0x32);
    EXPECT_EQ(r.payload, bytes("00 12 34"));
    EXPECT_EQ(parser.pending(), 0U);
}

// The largest frame the length byte allows, with start markers inside its payload.
Bytes longest_frame() {
    Bytes payload(255);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(i * 7);
    }
    const Bytes marker = bytes("96 34 55 22");
    // Lands at frame bytes 18 to 21, where a parser that restarted at each marker would lose the
    // frame. It is copied in before X and S are computed, so they cover it.
    std::copy(marker.begin(), marker.end(), payload.begin() + 10);
    std::uint8_t x = 0;
    std::uint8_t s = 0;
    for (std::uint8_t b : payload) {
        x ^= b;
        s = static_cast<std::uint8_t>(s + b);
    }
    // Eight header bytes, 255 of payload and three closing bytes make 266.
    return join(bytes("96 34 55 22 01 FF 51 FF"), payload,
                Bytes{x, static_cast<std::uint8_t>(s + x), 0x83});
}

TEST(RequestParser, TakesThe266ByteFrameWholeOrByteByByte) {
    const Bytes frame = longest_frame();
    ASSERT_EQ(frame.size(), 266U);
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < frame.size(); ++i) {
        every_byte.push_back(i);
    }
    EXPECT_EQ(feed_cut(frame, {}), std::vector<Found>{req(frame)});
    EXPECT_EQ(feed_cut(frame, every_byte), std::vector<Found>{req(frame)});
}

struct LineCase {
    const char* what;
    Bytes line;
    std::vector<Found> expected;       // found while feeding
    std::vector<Found> after_flush{};  // found only when the parser gives up on what it holds
};

class RequestParserLine : public ::testing::TestWithParam<LineCase> {};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.what;
}

// Holds one of the three payload bytes it promises. With kWorked behind it, the next five bytes
// fill the frame up and fail its checks, yet only these nine may be rejected: the parser must look
// for a new start marker inside what it took.
const Bytes kCut = Bytes(kWorked.begin(), kWorked.begin() + 9);
const Bytes kBadX = bytes("96 34 55 22 01 FF 32 03 00 12 34 27 6C 83");
const Bytes kBadS = bytes("96 34 55 22 01 FF 32 03 00 12 34 26 6D 83");
const Bytes kBadEnd = bytes("96 34 55 22 01 FF 32 03 00 12 34 26 6C 84");
// It needs 261 bytes in all, so the 11 of kEmpty behind it are held as payload until a flush.
const Bytes kLongHeader = bytes("96 34 55 22 01 FF 51 FA 01 02");  // promises 250 bytes

const LineCase kLineCases[] = {
    {"noise before a frame",
     join(bytes("00 11 13 FF"), kWorked),
     {bad(bytes("00 11 13 FF")), req(kWorked)}},
    {"noise holding a broken start marker",
     join(bytes("96 34 55 96 34"), kWorked),
     {bad(bytes("96 34 55 96 34")), req(kWorked)}},
    {"noise between frames",
     join(kWorked, bytes("83 83 00"), kDelAll),
     {req(kWorked), bad(bytes("83 83 00")), req(kDelAll)}},
    {"frames back to back",
     join(kWorked, kEmpty, kDelAll),
     {req(kWorked), req(kEmpty), req(kDelAll)}},
    {"bad X, then a good frame", join(kBadX, kDelAll), {bad(kBadX), req(kDelAll)}},
    {"bad S, then a good frame", join(kBadS, kDelAll), {bad(kBadS), req(kDelAll)}},
    {"bad end marker, then a good frame", join(kBadEnd, kDelAll), {bad(kBadEnd), req(kDelAll)}},
    {"a cut frame, then a good one", join(kCut, kWorked), {bad(kCut), req(kWorked)}},
    {"noise alone waits for a flush", bytes("01 02 03"), {}, {bad(bytes("01 02 03"))}},
    {"a frame that stops arriving hides a whole one",
     join(kLongHeader, kEmpty),
     {},
     {bad(kLongHeader), req(kEmpty)}},
    {"a start marker cut short at the end",
     join(kWorked, bytes("96 34")),
     {req(kWorked)},
     {bad(bytes("96 34"))}},
};

TEST_P(RequestParserLine, FindsTheSameWholeOrByteByByte) {
    const LineCase& c = GetParam();
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < c.line.size(); ++i) {
        every_byte.push_back(i);
    }
    for (const auto& cuts : {std::vector<std::size_t>{}, every_byte}) {
        // A fresh parser for each way of cutting, kept here and not inside feed_cut because
        // flush() and pending() are asked of it afterwards.
        RequestParser parser;
        std::vector<Found> got;
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            add(got, parser.feed({c.line.data() + at, cut - at}));
            at = cut;
        }
        add(got, parser.feed({c.line.data() + at, c.line.size() - at}));
        EXPECT_EQ(got, c.expected) << (cuts.empty() ? "whole" : "byte by byte");
        EXPECT_EQ(found(parser.flush()), c.after_flush);
        EXPECT_EQ(parser.pending(), 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, RequestParserLine, ::testing::ValuesIn(kLineCases),
                         test_support::NameFromWhat{});

TEST(RequestParser, SaysWhyInputWasRejected) {
    RequestParser parser;
    // The three bad frames have their full length, so each is rejected while feeding, for the one
    // field that was altered. The cut frame comes last and could still be completed, so it is
    // reported only by the flush.
    const std::vector<ParseEvent> events =
        parser.feed(join(bytes("00"), kBadX, kBadS, kBadEnd, kCut));
    ASSERT_EQ(events.size(), 4U);
    EXPECT_EQ(events[0].rejected.reason, "noise before a start marker");
    EXPECT_EQ(events[1].rejected.reason, "bad X check byte");
    EXPECT_EQ(events[2].rejected.reason, "bad S check byte");
    EXPECT_EQ(events[3].rejected.reason, "bad end marker");
    const std::vector<ParseEvent> flushed = parser.flush();
    ASSERT_EQ(flushed.size(), 1U);
    EXPECT_EQ(flushed[0].rejected.reason, "incomplete frame");
}

}  // namespace
