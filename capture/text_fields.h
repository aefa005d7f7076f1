// The small pieces of text both inputs are made of: blank-separated words, hex bytes, times.
// Pure.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace capture::text {

// The parts joined, for messages ("a" + std::string(...) trips a false -Wrestrict in GCC 12).
inline std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) {
        out.append(part);
    }
    return out;
}

std::vector<std::string_view> words(std::string_view line);

// The text after the first n words and the blanks that follow them.
std::string_view after_words(std::string_view line, std::size_t n);

// Appends the bytes of words like "96" or "963455" (an even number of hex digits); false for
// anything else.
bool append_hex(std::string_view word, std::vector<std::uint8_t>& out);

// The latest time a capture can write: 10 digits of seconds, 6 decimals.
inline constexpr std::int64_t kMaxTimeUs = 9'999'999'999'999'999;

// "2.004" or "2.004000" (1 to 6 decimals, at most 10 digits before the point) as microseconds.
std::optional<std::int64_t> parse_seconds(std::string_view text);

// The bytes of one run's hex words, appended to out: empty when they are 1 to kMaxRunBytes
// bytes, the reason otherwise.
std::string run_bytes(std::span<const std::string_view> hex_words, std::vector<std::uint8_t>& out);

// A trace's "2026-12-23T19:10:00.123" as microseconds since 1970 (as written; no time zone).
std::optional<std::int64_t> parse_trace_time(std::string_view text);

// A note's word, and a trace's event: lower-case letters, digits and '-'.
bool note_word(std::string_view word);

// True when every character is printable (a blank, a tab, or from '!' on, UTF-8 included).
bool printable(std::string_view line);

}  // namespace capture::text
