// Decoded frames as text: one line for people, one JSON object for programs (written by hand,
// so the decoder needs no JSON library).
#pragma once

#include <span>
#include <string>

#include "tools/decoder/frame_decoder.h"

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

// One JSON object on one line: kind, direction, times in ms, raw, header, command, fields,
// checks, verdict, note and reply_after_ms where they apply.
std::string format_frame_json(const DecodedFrame& frame);

}  // namespace decoder
