#include "decoder/frame_text.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "controller/foreign_reply.h"

namespace decoder {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

std::string hex(std::span<const std::uint8_t> bytes, const char* separator) {
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty()) {
            text += separator;
        }
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::string concat_text(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

std::string hex_byte(std::uint8_t b) {
    return hex(std::span(&b, 1), "");
}

// Microseconds as milliseconds with three decimals, or seconds for the line's lead.
std::string fixed(std::int64_t us, double divisor) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us) / divisor);
    return text;
}

std::string list_text(const DecodedField& f, const char* separator) {
    std::string text;
    for (const DecodedBytes& item : f.list) {
        text += text.empty() ? "" : separator;
        text += hex_compact(item);
    }
    return text;
}

std::string field_text(const DecodedField& f) {
    switch (f.kind) {
        case FieldKind::Number:
            return std::to_string(f.number);
        case FieldKind::Bytes:
            return hex_compact(f.bytes);
        case FieldKind::List:
            return list_text(f, ",");
    }
    return "";
}

std::string check_text(const char* name, const ByteCheck& c) {
    std::string text = name;
    text += "=";
    text += hex_byte(c.found);
    if (!c.ok()) {
        text += " (expected ";
        text += hex_byte(c.expected);
        text += ")";
    }
    return text;
}

std::string header_text(const DecodedFrame& f) {
    std::string text = command_name(f);
    text += " ";
    text += hex_byte(f.code);
    text += " to=";
    text += hex_byte(f.to);
    text += " from=";
    text += hex_byte(f.from);
    return text;
}

std::string count_of_bytes(std::size_t n) {
    std::string text = std::to_string(n);
    text += n == 1 ? " byte" : " bytes";
    return text;
}

std::string body_text(const DecodedFrame& f) {
    std::string text;
    if (f.kind == DecodedKind::NoReply) {
        return concat_text({command_name(f), " ", hex_byte(f.code), ": ", f.note});
    }
    if (f.kind == DecodedKind::Noise) {
        text = "noise, ";
        text += count_of_bytes(f.raw.size());
        if (const std::string words = foreign_words(f); !words.empty()) {
            text += ": ";
            text += words;
        }
        return text;
    }
    if (f.kind == DecodedKind::Cut) {
        text = "cut after ";
        if (f.expected_size > 0) {
            text += std::to_string(f.raw.size());
            text += " of ";
            text += count_of_bytes(f.expected_size);
        } else {
            text += count_of_bytes(f.raw.size());
        }
        if (f.has_header) {
            text += " ";
            text += header_text(f);
        }
        return text;
    }
    text = header_text(f);
    for (const DecodedField& field : f.fields) {
        text += " ";
        text += field.name;
        text += "=";
        text += field_text(field);
    }
    for (const std::string& check :
         {check_text("X", f.x), check_text("S", f.s), check_text("end", f.end)}) {
        text += " ";
        text += check;
    }
    text += " ";
    text += ventrix::verdict_name(f.verdict);
    if (!f.note.empty()) {
        text += " (";
        text += f.note;
        text += ")";
    }
    return text;
}

}  // namespace

std::string foreign_words(const DecodedFrame& f) {
    if (f.kind != DecodedKind::Noise || f.direction != FrameDirection::Reply) {
        return {};
    }
    switch (ventrix::classify_foreign(f.raw.data(), f.raw.size())) {
        case ventrix::ForeignReply::Text: {
            const ventrix::Quote q = ventrix::quote_of(f.raw.data(), f.raw.size());
            return concat_text(
                {ventrix::kServerSaid,
                 std::string_view(reinterpret_cast<const char*>(f.raw.data()), q.length),
                 q.cut ? "...'" : "'"});
        }
        case ventrix::ForeignReply::Telnet:
            return "the server speaks Telnet: map it as rfc2217://";
        case ventrix::ForeignReply::None:
            break;
    }
    return {};
}

std::string hex_spaced(std::span<const std::uint8_t> bytes) {
    return hex(bytes, " ");
}

std::string hex_compact(std::span<const std::uint8_t> bytes) {
    return hex(bytes, "");
}

std::string format_frame_line(const DecodedFrame& frame) {
    std::string line = frame.start_us ? fixed(*frame.start_us, 1e6) + " " : "";
    line += std::string(direction_name(frame.direction)) + " " + body_text(frame);
    if (frame.kind == DecodedKind::NoReply) {
        return line;
    }
    if (frame.reply_after_us) {
        line += ", after " + fixed(*frame.reply_after_us, 1e3) + " ms";
    }
    if (frame.late) {
        line += concat_text(
            {", late: the host gave up at ", std::to_string(kHostWaitUs / 1000), " ms"});
    }
    if (frame.answers_earlier) {
        line += ", answers an earlier request";
        if (frame.answered_index) {
            line += concat_text({" (index ", std::to_string(*frame.answered_index), ")"});
        } else if (frame.answered_at_us) {
            line += concat_text({" (the one at ", fixed(*frame.answered_at_us, 1e6), ")"});
        }
    }
    return line + " | " + hex_spaced(frame.raw);
}

}  // namespace decoder
