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

std::string escape_text(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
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

}  // namespace sim
