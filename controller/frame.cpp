/*
 * Builds request frames and checks received ones against the same byte layout, keeping no state
 * between calls. build_frame and check_frame both get the check bytes from payload_checks, so the
 * two directions cannot drift apart. One table holds each verdict with its name and test, and
 * drives both the checking order and the wording.
 */
#include "controller/frame.h"

#include <algorithm>

namespace ventrix {

FrameChecks payload_checks(const std::uint8_t* payload, std::size_t length) {
    std::uint8_t x = 0;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // The casts keep both running values to 8 bits. For the payload 12 34 (hex) X is 26, the
        // sum is 46 and S is 6C; an empty payload gives 0 for both.
        x = static_cast<std::uint8_t>(x ^ payload[i]);
        sum = static_cast<std::uint8_t>(sum + payload[i]);
    }
    return {x, static_cast<std::uint8_t>(sum + x)};
}

std::size_t build_frame(std::uint8_t to, std::uint8_t from, std::uint8_t command,
                        const std::uint8_t* payload, std::uint8_t length, std::uint8_t* out) {
    std::copy(kStartMarker.begin(), kStartMarker.end(), out);
    out[4] = to;
    out[5] = from;
    out[6] = command;
    out[7] = length;
    std::copy_n(payload, length, out + kPayloadOffset);
    const FrameChecks checks = payload_checks(payload, length);
    // The trailer's place depends on the length: with 2 payload bytes X lands at 10, S at 11, the
    // end marker at 12, and 13 is returned. The longest payload, 255, gives 266, which is
    // kRequestBufferSize.
    out[kPayloadOffset + length] = checks.x;
    out[kPayloadOffset + length + 1] = checks.s;
    out[kPayloadOffset + length + 2] = kEndMarker;
    return length + kFrameOverhead;
}

namespace {

// Offset 0 is X, 1 is S and 2 the end marker. The position comes from the payload length the
// caller expects, not from the frame's own length byte.
std::uint8_t check_byte(const CheckedFrame& f, std::size_t after_payload) {
    return f.bytes[kPayloadOffset + f.payload_length + after_payload];
}

// Row order decides the verdict when several tests fail: a frame with both a wrong addressee and a
// bad X is reported as the wrong addressee. The Ok row never fails and is there to give that
// verdict its name.
constexpr std::array<FrameCheck, 7> kFrameChecks{{
    {FrameVerdict::Ok, "ok", [](const CheckedFrame&) { return false; }},
    {FrameVerdict::BadStartMarker, "bad start marker",
     [](const CheckedFrame& f) {
         return !std::equal(kStartMarker.begin(), kStartMarker.end(), f.bytes);
     }},
    {FrameVerdict::WrongAddressee, "wrong addressee",
     [](const CheckedFrame& f) { return f.expect.to && f.bytes[4] != *f.expect.to; }},
    {FrameVerdict::WrongCommand, "wrong command",
     [](const CheckedFrame& f) { return f.expect.command && f.bytes[6] != *f.expect.command; }},
    {FrameVerdict::BadX, "bad X check byte",
     [](const CheckedFrame& f) { return check_byte(f, 0) != f.computed.x; }},
    {FrameVerdict::BadS, "bad S check byte",
     [](const CheckedFrame& f) { return check_byte(f, 1) != f.computed.s; }},
    {FrameVerdict::BadEndMarker, "bad end marker",
     [](const CheckedFrame& f) { return check_byte(f, 2) != kEndMarker; }},
}};

}  // namespace

std::span<const FrameCheck> frame_checks() {
    return kFrameChecks;
}

const char* verdict_name(FrameVerdict verdict) {
    // Searches by value, so the names do not depend on the enum and the table sharing an order.
    for (const FrameCheck& c : kFrameChecks) {
        if (c.verdict == verdict) {
            return c.name;
        }
    }
    return "?";
}

FrameVerdict check_frame(const std::uint8_t* bytes, std::uint8_t payload_length,
                         const FrameExpectation& expect) {
    // The payload is summed before the first test, so all payload_length bytes must be readable
    // even when the start marker is already wrong.
    const CheckedFrame frame{bytes, payload_length, expect,
                             payload_checks(bytes + kPayloadOffset, payload_length)};
    for (const FrameCheck& c : kFrameChecks) {
        if (c.fails(frame)) {
            return c.verdict;
        }
    }
    return FrameVerdict::Ok;
}

}  // namespace ventrix
