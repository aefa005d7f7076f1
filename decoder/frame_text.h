// Decoded frames as text for people (frame_json.h has the form for programs).
#pragma once

#include <span>
#include <string>

#include "decoder/frame_decoder.h"

namespace decoder {

// "96 34 55 22" and "96345522".
std::string hex_spaced(std::span<const std::uint8_t> bytes);
std::string hex_compact(std::span<const std::uint8_t> bytes);

// One line, without the newline, e.g.
//   request Pelmora_GetRcdByIndex 32 to=01 from=FF value=4660 X=26 S=6C end=83 ok | 96 34 ...
//   reply Pelmora_GetRcdByIndex 32 to=FF from=01 record=... X=.. S=.. end=83 ok, after 3.1 ms | ...
//   reply cut after 5 of 30 bytes | 96 34 55 22 FF
//   reply noise, 3 bytes | 00 11 22
// led by the time in seconds ("12.345 ") when the frame has one.
std::string format_frame_line(const DecodedFrame& frame);

// Bytes of no frame in place of a reply that a person can name: the device server's text, or
// Telnet where raw bytes were expected. Empty for any other noise.
std::string foreign_words(const DecodedFrame& frame);

}  // namespace decoder
