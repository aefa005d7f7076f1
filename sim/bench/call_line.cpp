/*
 * Turns a call record into one log line and back, and looks up a call's name and argument names by
 * ordinal. Both directions treat the argument called serial apart, as eight hex digits, and write
 * other numbers in decimal. Reading is strict: a malformed number, a word out of place or a
 * missing status rejects the whole line, so a caller gets a complete record or nothing.
 */
#include "sim/bench/call_line.h"

#include <charconv>

#include "reader/vendor_calls.h"

namespace simbench {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// A card's serial number is shown in hex, as the library's trace shows it: "serial=0xA1B2C3D4".
constexpr std::string_view kSerialArg = "serial";
constexpr std::string_view kHexPrefix = "0x";

std::string serial_text(long long value) {
    // Keeps the low 32 bits, so a serial held as a negative number still prints as eight digits:
    // -1 becomes 0xFFFFFFFF, which reads back as 4294967295.
    const auto serial = static_cast<std::uint32_t>(value);
    std::string text(kHexPrefix);
    // Highest four bits first: for 0xA1B2C3D4, shift 28 gives A and shift 0 gives 4.
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += kDigits[(serial >> static_cast<unsigned>(shift)) & 0x0FU];
    }
    return text;
}

std::optional<long long> parse_serial(std::string_view text) {
    if (!text.starts_with(kHexPrefix) || text.size() != kHexPrefix.size() + 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    // from_chars takes no "0x" in base 16, so parsing starts after the prefix.
    const char* first = text.data() + kHexPrefix.size();
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> parse_int(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars succeeds on a leading run of digits, so "12x" is caught only by comparing end
    // with the end of the text.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<std::uint8_t>> parse_hex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint8_t b = 0;
        // Reads exactly two characters; "4g" parses as 4 but stops one short, and the end test
        // refuses it.
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, b, 16);
        if (error != std::errc{} || end != text.data() + i + 2) {
            return std::nullopt;
        }
        bytes.push_back(b);
    }
    return bytes;
}

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const auto space = line.find(' ');
        words.push_back(line.substr(0, space));
        // Two spaces in a row yield an empty word, which fails as an argument for want of '='; a
        // single space at the end of the line adds no word.
        line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    }
    return words;
}

}  // namespace

// Nothing is escaped, so a space in the time, the call or an argument name would split differently
// when the line is read back.
std::string format_call_line(const CallRecord& record) {
    std::string line = record.time + ' ' + std::to_string(record.pid) + ' ' + record.call;
    for (const auto& [name, value] : record.args) {
        line +=
            ' ' + name + '=' + (name == kSerialArg ? serial_text(value) : std::to_string(value));
    }
    line += " status=" + std::to_string(record.status);
    if (!record.data.empty()) {
        line += " data=";
        for (const std::uint8_t b : record.data) {
            line += kDigits[b >> 4U];
            line += kDigits[b & 0x0FU];
        }
    }
    return line;
}

std::optional<CallRecord> parse_call_line(std::string_view line) {
    const auto words = split(line);
    // The shortest line has a time, a process id, a call and a status.
    if (words.size() < 4) {
        return std::nullopt;
    }
    CallRecord record{std::string(words[0]), 0, std::string(words[2]), {}, 0, {}};
    const auto pid = parse_int(words[1]);
    if (!pid) {
        return std::nullopt;
    }
    record.pid = *pid;
    bool has_status = false;
    for (std::size_t i = 3; i < words.size(); ++i) {
        const auto equals = words[i].find('=');
        // Before the status no word may be data, and after it every word must be. So "data=00"
        // ahead of the status is refused, and so is "block=4" behind it.
        if (equals == std::string_view::npos ||
            has_status != (words[i].substr(0, equals) == "data")) {
            return std::nullopt;
        }
        const std::string_view name = words[i].substr(0, equals);
        const std::string_view value = words[i].substr(equals + 1);
        if (name == "data") {
            auto data = parse_hex(value);
            // Data has to be the last word, which also rules out a second one.
            if (!data || i + 1 != words.size()) {
                return std::nullopt;
            }
            record.data = std::move(*data);
            continue;
        }
        const auto number = name == kSerialArg ? parse_serial(value) : parse_int(value);
        if (!number) {
            return std::nullopt;
        }
        if (name == "status") {
            record.status = *number;
            has_status = true;
        } else {
            record.args.emplace_back(name, *number);
        }
    }
    if (!has_status) {
        return std::nullopt;
    }
    return record;
}

std::optional<CallShape> call_shape(int ordinal) {
    const tagwell::VendorCall* call = tagwell::vendor_call(ordinal);
    if (call == nullptr) {
        return std::nullopt;
    }
    // The shape holds views, not copies, so its names last only as long as the text behind the
    // vendor call's entry.
    CallShape shape{call->ordinal, call->name, {}};
    for (const std::string_view arg : call->args) {
        if (!arg.empty()) {
            shape.args.push_back(arg);
        }
    }
    return shape;
}

}  // namespace simbench
