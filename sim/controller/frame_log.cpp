/*
 * Turns log entries into text: format_stamped_log_line joins the time from log_time to the line
 * from format_log_line, which prints a note's text escaped and the bytes of the other kinds in
 * hex. The text of a rejected entry does not appear in the line.
 */
#include "sim/controller/frame_log.h"

#include <cstdio>
#include <ctime>

#include "sim/controller/local_time.h"

namespace sim {

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::string escape_text(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Made unsigned so that bytes from 0x80 up compare as large values and shift to a valid
        // digit index. The backslash is escaped too, so a literal \x0A in a note cannot be
        // mistaken for an escaped newline.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kDigits[b >> 4];
            out += kDigits[b & 0x0F];
        }
    }
    return out;
}

const char* direction_tag(Direction direction) {
    switch (direction) {
        case Direction::Request:
            return "req";
        case Direction::Reply:
            return "rep";
        case Direction::Rejected:
            return "bad";
        case Direction::Note:
            return "note";
    }
    return "?";
}

std::string format_log_line(const LogEntry& entry) {
    std::string line = direction_tag(entry.direction);
    line += ' ';
    line += entry.direction == Direction::Note ? escape_text(entry.text) : hex(entry.bytes);
    return line;
}

std::string log_time(std::chrono::system_clock::time_point at) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    const auto ms = duration_cast<milliseconds>(at.time_since_epoch()).count() % 1000;
    const std::tm local = local_time(seconds);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // Written over strftime's terminator: a four-digit year gives n = 19, and the four characters
    // added here still fit in text.
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return text;
}

std::string format_stamped_log_line(const LogEntry& entry) {
    return log_time(entry.at) + ' ' + format_log_line(entry);
}

}  // namespace sim
