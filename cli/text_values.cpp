#include "cli/text_values.h"

#include "numbers/number_text.h"

namespace cli {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

NumberOrError parse_number(std::string_view text, std::int64_t min, std::int64_t max) {
    const std::string range =
        concat({"a number from ", std::to_string(min), " to ", std::to_string(max)});
    const numbers::ParsedNumber parsed =
        numbers::parse_unsigned(text, max < 0 ? 0 : static_cast<std::uint64_t>(max));
    if (parsed.outcome == numbers::NumberText::NotANumber) {
        return {0, concat({"expected ", range, ", got ", quoted(text)})};
    }
    // Within max, so within std::int64_t.
    const auto value = static_cast<std::int64_t>(parsed.value);
    if (parsed.outcome == numbers::NumberText::OutOfRange || value < min || value > max) {
        return {0, concat({quoted(text), " is out of range: expected ", range})};
    }
    return {value, {}};
}

BytesOrError parse_hex(std::string_view text, std::size_t bytes) {
    const std::string wanted = concat({"expected ", std::to_string(2 * bytes), " hex digits (",
                                       std::to_string(bytes), bytes == 1 ? " byte)" : " bytes)"});
    for (const char c : text) {
        if (hex_digit(c) < 0) {
            return {{},
                    concat({wanted, ", got ", quoted(text),
                            " (not a hex digit: ", quoted(std::string_view(&c, 1)), ")"})};
        }
    }
    if (text.size() != 2 * bytes) {
        return {
            {},
            concat({wanted, ", got ", std::to_string(text.size()), " digits in ", quoted(text)})};
    }
    Bytes value(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        value[i] =
            static_cast<std::uint8_t>(hex_digit(text[2 * i]) * 16 + hex_digit(text[2 * i + 1]));
    }
    return {value, {}};
}

std::string echoed(std::string_view text, std::size_t limit) {
    bool cut = false;
    if (text.size() > limit) {
        std::size_t end = limit;
        // Not in the middle of a UTF-8 sequence: back up over continuation bytes.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        text = text.substr(0, end);
        cut = true;
    }
    std::string out;
    out.reserve(text.size() + 4);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            out.append({'\\', 'x', kDigits[u >> 4], kDigits[u & 0x0F]});
        } else {
            out += c;
        }
    }
    return cut ? out.append("…") : out;
}

std::string to_hex(std::span<const std::uint8_t> bytes, std::string_view separator) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * (2 + separator.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace cli
