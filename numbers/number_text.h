// What a number is wherever a person or a script types one: the tools' arguments, the
// simulator's options and its control lines. Decimal digits, or hex digits after 0x or 0X; no
// sign, no blanks. One function, so that every program agrees on it; each caller words its own
// message from the outcome.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace numbers {

enum class NumberText : std::uint8_t { Ok, NotANumber, OutOfRange };

enum class Radix : std::uint8_t { DecimalOrHex, DecimalOnly };

struct ParsedNumber {
    NumberText outcome = NumberText::NotANumber;
    std::uint64_t value = 0;  // 0 unless the outcome is Ok
};

// Text with anything but digits in it is NotANumber, however long; digits worth more than max
// (however many) are OutOfRange.
inline ParsedNumber parse_unsigned(std::string_view text, std::uint64_t max,
                                   Radix radix = Radix::DecimalOrHex) {
    int base = 10;
    if (radix == Radix::DecimalOrHex && text.size() > 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // from_chars reads no sign into an unsigned value, so "-1" and "+1" are not numbers here.
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || stop != end ||
        (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
        return {NumberText::NotANumber, 0};
    }
    if (ec == std::errc::result_out_of_range || value > max) {
        return {NumberText::OutOfRange, 0};
    }
    return {NumberText::Ok, value};
}

}  // namespace numbers
