// The controller frame: building requests and checking replies, as pure functions on bytes.
//
//   0-3 start marker 96 34 55 22 | 4 to-address | 5 from-address | 6 command | 7 length n
//   8..7+n payload | 8+n X = XOR of payload | 9+n S = (sum of payload + X) mod 256 | 10+n 83
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ventrix {

inline constexpr std::array<std::uint8_t, 4> kStartMarker{0x96, 0x34, 0x55, 0x22};
inline constexpr std::uint8_t kEndMarker = 0x83;
inline constexpr std::uint8_t kHostAddress = 0xFF;
inline constexpr std::size_t kFrameOverhead = 11;
inline constexpr std::size_t kPayloadOffset = 8;
// The largest frame the 8-bit length allows, and the reply buffer of one exchange.
inline constexpr std::size_t kRequestBufferSize = 266;
inline constexpr std::size_t kReplyBufferSize = 256;
inline constexpr std::size_t kMaxReplyPayload = kReplyBufferSize - kFrameOverhead;

struct FrameChecks {
    std::uint8_t x;
    std::uint8_t s;
};

FrameChecks payload_checks(const std::uint8_t* payload, std::size_t length);

// Writes the n + 11 byte frame to out (which holds at least that many bytes) and returns n + 11.
std::size_t build_frame(std::uint8_t to, std::uint8_t from, std::uint8_t command,
                        const std::uint8_t* payload, std::uint8_t length, std::uint8_t* out);

// The verdict on a frame. The checks are made in the order of kFrameChecks and stop at the
// first that fails; Ok is listed first.
enum class FrameVerdict : std::uint8_t {
    Ok,
    BadStartMarker,
    WrongAddressee,  // a reply not addressed to the host (0xFF)
    WrongCommand,    // a reply whose command is not the request's
    BadX,
    BadS,
    BadEndMarker,
};

// "ok", "bad start marker", "wrong addressee", ...
const char* verdict_name(FrameVerdict verdict);

// What a frame is checked against; a check with nothing to compare with is passed.
struct FrameExpectation {
    std::optional<std::uint8_t> to;       // the addressee: the host for a reply
    std::optional<std::uint8_t> command;  // the request's command, for its reply
};

// One frame under check: the frame (at least payload_length + 11 bytes), its expectation and
// the check bytes its payload should carry.
struct CheckedFrame {
    const std::uint8_t* bytes;
    std::uint8_t payload_length;
    FrameExpectation expect;
    FrameChecks computed;
};

// A verdict, its words (the trace's, the decoder's and the console's) and the test that gives
// it. frame_checks() lists them in the order they are made, Ok (which fails nothing) first.
struct FrameCheck {
    FrameVerdict verdict;
    const char* name;
    bool (*fails)(const CheckedFrame& frame);
};
std::span<const FrameCheck> frame_checks();

// The first check the frame fails, or Ok. The from-address (byte 5) and the length byte
// (byte 7) are deliberately not examined.
FrameVerdict check_frame(const std::uint8_t* frame, std::uint8_t payload_length,
                         const FrameExpectation& expect);

// The host's check of a reply: addressed to the host, carrying the request's command.
inline FrameVerdict check_reply(const std::uint8_t* reply, std::uint8_t command,
                                std::uint8_t reply_length) {
    return check_frame(reply, reply_length, {kHostAddress, command});
}

}  // namespace ventrix
