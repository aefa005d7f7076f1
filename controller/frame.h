// The controller frame: building requests and checking replies, as pure functions on bytes.
//
//   0-3 start marker 96 34 55 22 | 4 to-address | 5 from-address | 6 command | 7 length n
//   8..7+n payload | 8+n X = XOR of payload | 9+n S = (sum of payload + X) mod 256 | 10+n 83
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// Outcome of checking a reply; the order is the order in which the checks are made.
enum class ReplyVerdict {
    Ok,
    BadStartMarker,
    BadAddressee,
    BadCommand,
    BadX,
    BadS,
    BadEndMarker,
};

// "ok", "bad start marker", "wrong addressee", ...: the words of the trace.
const char* verdict_name(ReplyVerdict verdict);

// Checks a reply of reply_length payload bytes; reply holds at least reply_length + 11 bytes.
// The from-address (byte 5) and the length byte (byte 7) are deliberately not examined.
ReplyVerdict check_reply(const std::uint8_t* reply, std::uint8_t command,
                         std::uint8_t reply_length);

}  // namespace ventrix
