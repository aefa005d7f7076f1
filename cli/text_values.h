// Text to values and back, for the command-line tools: numbers in decimal or 0x-hex, byte
// strings as hex digits. Pure functions; errors are messages for the person at the keyboard.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

using Bytes = std::vector<std::uint8_t>;

// A non-negative number in decimal or with a 0x prefix, within [min, max]. Returns the error
// message when the text is not such a number.
struct NumberOrError {
    std::int64_t value = 0;
    std::string error;
};
NumberOrError parse_number(std::string_view text, std::int64_t min, std::int64_t max);

// Exactly `bytes` bytes written as 2 * bytes hex digits, either case, no separators.
struct BytesOrError {
    Bytes value;
    std::string error;
};
BytesOrError parse_hex(std::string_view text, std::size_t bytes);

// The parts joined, for building messages ("a" + std::string(...) trips a false -Wrestrict
// in GCC 12 at -O3).
inline std::string concat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text.append(part);
    }
    return text;
}

// Outside text as a message may repeat it: control characters and DEL escaped (\n, \t,
// \xNN) and anything past limit bytes cut off with "…", so a stray argument can neither flood
// the terminal nor move its cursor.
inline constexpr std::size_t kEchoLimit = 60;
std::string echoed(std::string_view text, std::size_t limit = kEchoLimit);

// The text in single quotes, for messages; echoed as above.
inline std::string quoted(std::string_view text) {
    return concat({"'", echoed(text), "'"});
}

// Upper-case hex digits, two per byte; with a separator between bytes when one is given.
std::string to_hex(std::span<const std::uint8_t> bytes, std::string_view separator = {});

}  // namespace cli
