// The one number syntax the tools and the simulator read: what is a number, what is too large,
// and what is no number at all, whichever comes first in the text.
#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace {

using numbers::NumberText;
using numbers::Radix;

struct Case {
    std::string_view text;
    std::uint64_t max;
    Radix radix;
    NumberText outcome;
    std::uint64_t value;
};

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr auto kHex = Radix::DecimalOrHex;
constexpr auto kDecimal = Radix::DecimalOnly;

constexpr Case kCases[] = {
    {"0", 0, kHex, NumberText::Ok, 0},
    {"255", 255, kHex, NumberText::Ok, 255},
    {"0x1F", 255, kHex, NumberText::Ok, 31},
    {"0X1f", 255, kHex, NumberText::Ok, 31},
    {"0xFF", 255, kHex, NumberText::Ok, 255},
    {"007", 255, kHex, NumberText::Ok, 7},
    {"18446744073709551615", kU64Max, kHex, NumberText::Ok, kU64Max},
    // Past max, and past what any integer holds: both out of range.
    {"256", 255, kHex, NumberText::OutOfRange, 0},
    {"0x100", 255, kHex, NumberText::OutOfRange, 0},
    {"18446744073709551616", kU64Max, kHex, NumberText::OutOfRange, 0},
    {"99999999999999999999999", 4000, kDecimal, NumberText::OutOfRange, 0},
    // Not numbers: nothing, signs, blanks, a bare prefix, letters after digits (also after
    // digits too many for any integer: what is not a number is never called too large).
    {"", 255, kHex, NumberText::NotANumber, 0},
    {"-1", 255, kHex, NumberText::NotANumber, 0},
    {"+1", 255, kHex, NumberText::NotANumber, 0},
    {"0x-1", 255, kHex, NumberText::NotANumber, 0},
    {" 1", 255, kHex, NumberText::NotANumber, 0},
    {"1 ", 255, kHex, NumberText::NotANumber, 0},
    {"0x", 255, kHex, NumberText::NotANumber, 0},
    {"0xG", 255, kHex, NumberText::NotANumber, 0},
    {"12ab", 255, kHex, NumberText::NotANumber, 0},
    {"99999999999999999999999x", 255, kHex, NumberText::NotANumber, 0},
    {"1.5", 255, kHex, NumberText::NotANumber, 0},
    // Decimal only: a hex prefix is no number, hex digits neither.
    {"0x10", 4000, kDecimal, NumberText::NotANumber, 0},
    {"1F", 4000, kDecimal, NumberText::NotANumber, 0},
    {"4000", 4000, kDecimal, NumberText::Ok, 4000},
};

TEST(NumberText, ReadsEachTextAsOneOutcome) {
    for (const Case& c : kCases) {
        const numbers::ParsedNumber parsed = numbers::parse_unsigned(c.text, c.max, c.radix);
        EXPECT_EQ(parsed.outcome, c.outcome) << "'" << c.text << "' max " << c.max;
        EXPECT_EQ(parsed.value, c.value) << "'" << c.text << "' max " << c.max;
    }
}

}  // namespace
