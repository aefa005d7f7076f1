// The exchange every benchmark measures: the record read by index at address 1 for index
// 0x1234 (command 0x32, payload 00 12 34, 19 reply payload bytes), a 14-byte request and a
// 30-byte reply. Header-only so the native benchmarks and the timing program under Wine agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace benchmarks {

inline constexpr std::uint8_t kCommand = 0x32;
inline constexpr std::uint8_t kAddress = 0x01;
inline constexpr int kIndex = 0x1234;
inline constexpr std::array<std::uint8_t, 3> kRequestPayload{0x00, 0x12, 0x34};
inline constexpr std::size_t kReplyPayloadLength = 19;
inline constexpr std::size_t kRequestFrameLength = kRequestPayload.size() + 11;
inline constexpr std::size_t kReplyFrameLength = kReplyPayloadLength + 11;

// The reply payload the responder sends: four leading bytes, the 14-byte record, a last byte.
// Zero and the XON/XOFF values are in it on purpose: they must pass through untouched.
inline constexpr std::array<std::uint8_t, kReplyPayloadLength> kReplyPayload{
    0x00, 0x12, 0x34, 0x00, 0x20, 0x26, 0x01, 0x15, 0x08, 0x30,
    0x11, 0x13, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x7F, 0x5A};
inline constexpr std::size_t kRecordOffset = 4;
inline constexpr std::size_t kRecordLength = 14;

// Time the request and the reply spend on a real 9600 baud line, 10 bits a byte (8N1).
inline constexpr double kBaud = 9600.0;
inline constexpr double kBitsPerByte = 10.0;
inline constexpr double kWireMs =
    (kRequestFrameLength + kReplyFrameLength) * kBitsPerByte / kBaud * 1000.0;

// What a silent controller costs at most: the read time-out, plus the allowance we accept.
inline constexpr double kReadTimeoutMs = 2000.0;

}  // namespace benchmarks
