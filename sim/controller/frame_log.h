// What went over the line, frame by frame, in memory for tests and as a hex text log, each line
// led by its local time as the libraries' traces have it:
//   2026-12-24T14:31:00.123 req 96 34 55 22 01 FF 32 03 00 12 34 26 6C 83
//   2026-12-24T14:31:00.127 rep 96 34 55 22 FF 01 32 13 ...
//   2026-12-24T14:31:01.002 bad 00 11 22            (input that was not a request)
//   2026-12-24T14:31:01.002 note fault cut:5        (what the simulator did and why; escaped)
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/controller/bytes.h"

namespace sim {

enum class Direction : std::uint8_t { Request, Reply, Rejected, Note };

struct LogEntry {
    Direction direction = Direction::Note;
    Bytes bytes;       // the bytes as they went over the line (none for a note)
    std::string text;  // a note's text; why input was rejected
    // When it went over the line: a request once its last byte arrived, a reply when its first
    // byte is due to go out.
    std::chrono::system_clock::time_point at{};
};

std::string hex(std::span<const std::uint8_t> bytes);
// Printable ASCII as it is; every other byte, and the backslash, as \xNN: a log line stays
// one line of plain text whatever a note quotes.
std::string escape_text(std::string_view text);
const char* direction_tag(Direction direction);  // "req", "rep", "bad", "note"
// "req 96 34 ...": the entry without its time, without the newline.
std::string format_log_line(const LogEntry& entry);
// "2026-12-24T14:31:00.123": local time to the millisecond.
std::string log_time(std::chrono::system_clock::time_point at);
// One line of the text log: the time, a space, the entry; without the newline.
std::string format_stamped_log_line(const LogEntry& entry);

}  // namespace sim
