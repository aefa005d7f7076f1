/*
 * Checks frame building and reply checking against fixed bytes. Requests are built into buffers of
 * the exact frame size and compared whole, by size, or at the offsets of their two check bytes.
 * For replies, one valid frame is the base: a table overwrites a single byte of it and names the
 * verdict expected, and a last test cuts it short at each length.
 */
#include <gtest/gtest.h>

#include "tests/support/param_name.h"

#include <vector>

#include "controller/frame.h"
#include "tests/support/bytes.h"

namespace {

using test_support::Bytes;
using ventrix::FrameVerdict;

Bytes request(std::uint8_t address, std::uint8_t command, const Bytes& payload) {
    Bytes out(payload.size() + ventrix::kFrameOverhead);
    // The length travels in one byte, so a payload may hold at most 255 bytes; 256 would be cast
    // to 0.
    const std::size_t n =
        ventrix::build_frame(address, ventrix::kHostAddress, command, payload.data(),
                             static_cast<std::uint8_t>(payload.size()), out.data());
    EXPECT_EQ(n, out.size());
    return out;
}

TEST(Frame, WorkedRequestExamples) {
    EXPECT_EQ(request(0x01, 0x38, {0x00, 0x00, 0x00}),
              (Bytes{0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x38, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x83}));
    EXPECT_EQ(request(0x01, 0x32, {0x00, 0x12, 0x34}),
              (Bytes{0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x32, 0x03, 0x00, 0x12, 0x34, 0x26, 0x6C,
                     0x83}));
    EXPECT_EQ(request(0x07, 0x51, {}),
              (Bytes{0x96, 0x34, 0x55, 0x22, 0x07, 0xFF, 0x51, 0x00, 0x00, 0x00, 0x83}));
}

TEST(Frame, ChecksCoverThePayloadOnly) {
    const Bytes p{0x01, 0x12, 0x34, 0x56, 0x78};
    // X is the exclusive or of the payload: 01^12^34^56^78 = 09. S is the low byte of the
    // payload's sum plus X: 0x115 + 0x09 = 0x11E, so 1E.
    const auto c = ventrix::payload_checks(p.data(), p.size());
    EXPECT_EQ(c.x, 0x09);
    EXPECT_EQ(c.s, 0x1E);
    const Bytes frame = request(0x01, 0x51, p);
    // Eight header bytes and five of payload put X at 13 and S at 14.
    EXPECT_EQ(frame[13], 0x09);
    EXPECT_EQ(frame[14], 0x1E);
}

TEST(Frame, LargestPayloadFillsTheRequestBuffer) {
    const Bytes p(255, 0xAB);
    // With the 11 bytes around the payload, the buffer must hold 255 + 11 = 266.
    EXPECT_EQ(request(0x01, 0x51, p).size(), ventrix::kRequestBufferSize);
}

// A valid reply of 3 payload bytes to command 0x33.
Bytes good_reply() {
    // The marker values 96 and 83 also occur in the payload, where they must count as plain data.
    // X is 05 and S is 2E here.
    const Bytes payload{0x10, 0x96, 0x83};
    Bytes out(payload.size() + ventrix::kFrameOverhead);
    ventrix::build_frame(0xFF, 0x01, 0x33, payload.data(), 3, out.data());
    return out;
}

struct ReplyCase {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    FrameVerdict expected;
};

class ReplyCheck : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyCheck, EachByteIsJudgedInOrder) {
    Bytes reply = good_reply();
    // With 97 at offset 9 the payload gives X 04 against the stored 05, but S worked out afresh is
    // 0x12A + 0x04, still 2E, so X is what shows the change.
    reply[GetParam().offset] = GetParam().value;
    // The 3 passed here, not the frame's own length byte, tells where the checks and end marker
    // stand, so a length byte of 99 still gives Ok.
    EXPECT_EQ(ventrix::check_reply(reply.data(), 0x33, 3), GetParam().expected) << GetParam().what;
}

// Offsets of a 3-byte reply: markers 0-3, to 4, from 5, command 6, length 7, payload 8-10,
// X 11, S 12, end 13.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyCheck,
    testing::Values(ReplyCase{"first marker", 0, 0x97, FrameVerdict::BadStartMarker},
                    ReplyCase{"second marker", 1, 0x00, FrameVerdict::BadStartMarker},
                    ReplyCase{"third marker", 2, 0x54, FrameVerdict::BadStartMarker},
                    ReplyCase{"fourth marker", 3, 0x23, FrameVerdict::BadStartMarker},
                    ReplyCase{"addressed to a controller", 4, 0x01, FrameVerdict::WrongAddressee},
                    ReplyCase{"other command", 6, 0x32, FrameVerdict::WrongCommand},
                    ReplyCase{"payload changed, X no longer fits", 9, 0x97, FrameVerdict::BadX},
                    ReplyCase{"bad X", 11, 0x00, FrameVerdict::BadX},
                    ReplyCase{"right X, bad S", 12, 0x00, FrameVerdict::BadS},
                    ReplyCase{"bad end marker", 13, 0x00, FrameVerdict::BadEndMarker},
                    ReplyCase{"from-address differs", 5, 0x42, FrameVerdict::Ok},
                    ReplyCase{"length byte differs", 7, 0x99, FrameVerdict::Ok}),
    test_support::NameFromWhat{});

TEST(Frame, ReplyCutShortFailsForEveryCut) {
    const Bytes full = good_reply();
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        // What the exchange's read buffer holds: the bytes that came, then the fill value 0.
        Bytes seen(full.size(), 0x00);
        std::copy_n(full.begin(), cut, seen.begin());
        // Each cut loses at least the final 83, which then reads as 0, so even a cut of 13 with
        // all else in place must fail.
        EXPECT_NE(ventrix::check_reply(seen.data(), 0x33, 3), FrameVerdict::Ok) << "cut " << cut;
    }
    EXPECT_EQ(ventrix::check_reply(full.data(), 0x33, 3), FrameVerdict::Ok);
}

}  // namespace
