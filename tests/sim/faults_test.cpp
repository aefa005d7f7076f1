/*
 * Checks the simulator's faults from their text form to the bytes they put on the line. A text is
 * parsed into a Fault and formatted back. A Fault and a good reply then go through shape_reply,
 * which yields timed chunks and a hang-up flag, and the joined chunks are read as a host would
 * read them and judged by check_reply. The shape cases share one sample reply, kReply, and give
 * their expected bytes as edits of it. The last test fixes the order in which a FaultPlan hands
 * out its faults.
 */
#include "sim/controller/faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "controller/frame.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/param_name.h"

namespace {

using sim::Bytes;
using sim::Chunk;
using sim::Fault;
using sim::FaultKind;
using std::chrono::milliseconds;
using test_support::bytes;
using test_support::join;
using V = ventrix::FrameVerdict;

TEST(FaultText, ParsesAndFormatsEveryKind) {
    // The loop checks both directions, so each text must be exactly what format_fault writes: a
    // kind that takes no number comes back without a colon.
    const std::vector<std::pair<std::string, Fault>> cases = {
        {"none", {FaultKind::None, 0}},
        {"silence", {FaultKind::Silence, 0}},
        {"cut:5", {FaultKind::Cut, 5}},
        {"corrupt:9", {FaultKind::Corrupt, 9}},
        {"wrong-addressee:1", {FaultKind::WrongAddressee, 1}},
        {"wrong-command", {FaultKind::WrongCommand, 0}},
        {"bad-x", {FaultKind::BadX, 0}},
        {"bad-s", {FaultKind::BadS, 0}},
        {"bad-end", {FaultKind::BadEnd, 0}},
        {"noise:3", {FaultKind::Noise, 3}},
        {"trailing:4", {FaultKind::Trailing, 4}},
        {"slow:2500", {FaultKind::Slow, 2500}},
        {"chunked:1", {FaultKind::Chunked, 1}},
        {"vanish:3", {FaultKind::Vanish, 3}},
    };
    for (const auto& [text, fault] : cases) {
        EXPECT_EQ(sim::parse_fault(text), fault) << text;
        EXPECT_EQ(sim::format_fault(fault), text);
    }
}

TEST(FaultText, FillsInDefaultsAndRefusesNonsense) {
    EXPECT_EQ(sim::parse_fault("noise"), (Fault{FaultKind::Noise, 3}));
    EXPECT_EQ(sim::parse_fault("trailing"), (Fault{FaultKind::Trailing, 4}));
    EXPECT_EQ(sim::parse_fault("chunked"), (Fault{FaultKind::Chunked, 1}));
    EXPECT_EQ(sim::parse_fault("wrong-addressee"), (Fault{FaultKind::WrongAddressee, 0}));
    EXPECT_EQ(sim::parse_fault("wrong-addressee:0x7F"), (Fault{FaultKind::WrongAddressee, 0x7F}));
    // Parsing is strict: case matters, the separator is a colon, and a sign or a trailing letter
    // spoils the number. Addressee 255 is refused too; the sample reply below already holds 0xFF
    // there, so it would change nothing.
    for (const char* text :
         {"", "cut", "cut:", "cut:x", "cut:-1", "cut:5x", "silence:3", "bad-x:1", "chunked:0",
          "wrong-addressee:255", "noise:5000", "Cut:5", "slow 100", "explode"}) {
        EXPECT_EQ(sim::parse_fault(text), std::nullopt) << text;
    }
}

// A number that would change nothing (a position past the longest reply) or that no host
// could wait for is refused, and the reason names the range.
TEST(FaultText, RefusesNumbersOutOfRangeAndSaysTheRange) {
    // The cut range ends at 32 but vanish takes 33, as hanging up after a whole reply is still a
    // fault. The twenty-digit number does not fit in 64 bits and must still count as out of range,
    // not as text that is no number.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"corrupt:33", "corrupt: out of range 0-32"},
        {"corrupt:1000", "corrupt: out of range 0-32"},
        {"cut:33", "cut: out of range 0-32"},
        {"slow:60001", "slow: out of range 0-60000"},
        {"slow:999999999", "slow: out of range 0-60000"},
        {"slow:99999999999999999999", "slow: out of range 0-60000"},
        {"chunked:0", "chunked: out of range 1-33"},
        {"vanish:34", "vanish: out of range 0-33"},
        {"noise:1025", "noise: out of range 0-1024"},
        {"slow:soon", "slow: not a number"},
        {"explode", "unknown fault"},
        {"silence:3", "silence takes no number"},
        {"cut", "cut needs a number"},
    };
    for (const auto& [text, says] : refused) {
        std::string error;
        EXPECT_EQ(sim::parse_fault(text, &error), std::nullopt) << text;
        EXPECT_NE(error.find(says), std::string::npos) << text << ": " << error;
    }
    for (const char* edge : {"corrupt:32", "cut:0", "slow:60000", "chunked:33", "vanish:33"}) {
        EXPECT_NE(sim::parse_fault(edge), std::nullopt) << edge;
    }
}

// 0x36's reply at address 1: payload 00 00 05 00 00 0B B8 00 00 00 00.
const Bytes kReply = bytes("96 34 55 22 FF 01 36 0B 00 00 05 00 00 0B B8 00 00 00 00 B6 7E 83");

// Edits a copy, so kReply stays intact for the other cases. The index is unchecked and must be
// below 22: 4 is the addressee, 6 the command, 7 the length, 8 to 18 the payload, 19 X, 20 S and
// 21 the end marker.
Bytes with_byte(std::size_t at, std::uint8_t value) {
    Bytes b = kReply;
    b[at] = value;
    return b;
}

Bytes first(std::size_t n) {
    return Bytes(kReply.begin(), kReply.begin() + static_cast<long>(n));
}

struct ShapeCase {
    const char* what;
    Fault fault;
    // Each chunk is a delay and the bytes that follow it; an empty list means nothing is sent.
    std::vector<Chunk> chunks;
    bool hang_up;
    V verdict;  // what the host's checks make of the first 22 bytes it reads
};

// Damaged bytes are the good ones inverted, as 0x96 to 0x69, except the wrong command, 0x36 made
// 0x37, and the wrong addressee, which is the fault's number. The table is built from kReply at
// start-up and must stay below it, since such objects are initialised in the order they are
// written.
const ShapeCase kShapes[] = {
    {"none", {FaultKind::None, 0}, {{milliseconds{0}, kReply}}, false, V::Ok},
    {"silence", {FaultKind::Silence, 0}, {}, false, V::BadStartMarker},
    {"cut", {FaultKind::Cut, 5}, {{milliseconds{0}, first(5)}}, false, V::WrongCommand},
    {"cut before the end marker",
     {FaultKind::Cut, 21},
     {{milliseconds{0}, first(21)}},
     false,
     V::BadEndMarker},
    {"cut at nothing", {FaultKind::Cut, 0}, {}, false, V::BadStartMarker},
    {"cut beyond the frame", {FaultKind::Cut, 99}, {{milliseconds{0}, kReply}}, false, V::Ok},
    {"corrupt a payload byte",
     {FaultKind::Corrupt, 9},
     {{milliseconds{0}, with_byte(9, 0xFF)}},
     false,
     V::BadX},
    {"corrupt the start marker",
     {FaultKind::Corrupt, 0},
     {{milliseconds{0}, with_byte(0, 0x69)}},
     false,
     V::BadStartMarker},
    {"corrupt the unchecked length",
     {FaultKind::Corrupt, 7},
     {{milliseconds{0}, with_byte(7, 0xF4)}},
     false,
     V::Ok},
    {"wrong addressee",
     {FaultKind::WrongAddressee, 1},
     {{milliseconds{0}, with_byte(4, 0x01)}},
     false,
     V::WrongAddressee},
    {"wrong command",
     {FaultKind::WrongCommand, 0},
     {{milliseconds{0}, with_byte(6, 0x37)}},
     false,
     V::WrongCommand},
    {"bad X", {FaultKind::BadX, 0}, {{milliseconds{0}, with_byte(19, 0x49)}}, false, V::BadX},
    {"bad S", {FaultKind::BadS, 0}, {{milliseconds{0}, with_byte(20, 0x81)}}, false, V::BadS},
    {"bad end marker",
     {FaultKind::BadEnd, 0},
     {{milliseconds{0}, with_byte(21, 0x7C)}},
     false,
     V::BadEndMarker},
    {"noise before",
     {FaultKind::Noise, 3},
     {{milliseconds{0}, join(bytes("00 FF 11"), kReply)}},
     false,
     V::BadStartMarker},
    {"bytes after",
     {FaultKind::Trailing, 4},
     {{milliseconds{0}, join(kReply, bytes("00 FF 11 13"))}},
     false,
     V::Ok},
    {"slow", {FaultKind::Slow, 2500}, {{milliseconds{2500}, kReply}}, false, V::Ok},
    {"chunked by 8",
     {FaultKind::Chunked, 8},
     {{milliseconds{0}, first(8)},
      {sim::kChunkPause, Bytes(kReply.begin() + 8, kReply.begin() + 16)},
      {sim::kChunkPause, Bytes(kReply.begin() + 16, kReply.end())}},
     false,
     V::Ok},
    {"vanish", {FaultKind::Vanish, 3}, {{milliseconds{0}, first(3)}}, true, V::BadStartMarker},
    {"vanish at once", {FaultKind::Vanish, 0}, {}, true, V::BadStartMarker},
};

class FaultShape : public ::testing::TestWithParam<ShapeCase> {};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.what;
}

TEST_P(FaultShape, PutsTheseBytesOnTheLine) {
    const ShapeCase& c = GetParam();
    const sim::Transmission t = sim::shape_reply(kReply, c.fault);
    EXPECT_EQ(t.chunks, c.chunks);
    EXPECT_EQ(t.hang_up, c.hang_up);
    // The host reads the reply's length into a zeroed buffer and checks it.
    Bytes host(kReply.size(), 0);
    const Bytes sent = t.all_bytes();
    // Copies no more than the host reads. Three bytes of noise push the reply's last three out of
    // the 22, and the check starts on 00. After a cut at 5 the command byte is still zero, hence
    // WrongCommand.
    std::copy_n(sent.begin(), std::min(sent.size(), host.size()), host.begin());
    // The expected payload length, 11, is passed in, and a corrupted length byte still gives Ok. A
    // bad payload byte spoils both X and S, and X is the one reported.
    EXPECT_EQ(ventrix::check_reply(host.data(), 0x36, 11), c.verdict)
        << ventrix::verdict_name(ventrix::check_reply(host.data(), 0x36, 11));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultShape, ::testing::ValuesIn(kShapes),
                         test_support::NameFromWhat{});

TEST(FaultPlan, OneShotFaultComesFirstAndOnlyOnce) {
    sim::FaultPlan plan;
    EXPECT_EQ(plan.take(), Fault{});
    plan.set_standing({FaultKind::BadS, 0});
    plan.set_once({FaultKind::Cut, 5});
    EXPECT_EQ(plan.take(), (Fault{FaultKind::Cut, 5}));
    EXPECT_EQ(plan.take(), (Fault{FaultKind::BadS, 0}));
    EXPECT_EQ(plan.take(), (Fault{FaultKind::BadS, 0}));
    // This fault is never taken: clear() must drop a waiting one-shot fault as well as the
    // standing one.
    plan.set_once({FaultKind::Silence, 0});
    plan.clear();
    EXPECT_EQ(plan.take(), Fault{});
}

}  // namespace
