// Bytes that came in place of a reply and are no frame at all, but something a person can name:
// a line of text from the device server in front of the controller ("Device open failure: ...")
// or the Telnet negotiation a serial device server opens with. Pure: the library's trace, the
// decoder and the monitor all name them the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ventrix {

enum class ForeignReply : std::uint8_t { None, Text, Telnet };

// Text: at least a few printable ASCII characters, then printable characters, tabs or line ends
// only (a frame starts with 0x96, never printable). Telnet: IAC then a negotiation verb.
ForeignReply classify_foreign(const std::uint8_t* bytes, std::size_t count);

// What of a text reply is quoted: its first line, without the line end, at most kQuoteSize
// characters. Shown as: kServerSaid, the characters, then "'" (or "...'" when cut, or when no
// line end arrived).
inline constexpr std::size_t kQuoteSize = 160;
inline constexpr const char* kServerSaid = "the device server said: '";
struct Quote {
    std::size_t length = 0;
    bool cut = false;
};
Quote quote_of(const std::uint8_t* text, std::size_t count);

}  // namespace ventrix
