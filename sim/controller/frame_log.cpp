#include "sim/controller/frame_log.h"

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
    line += entry.direction == Direction::Note ? entry.text : hex(entry.bytes);
    return line;
}

}  // namespace sim
