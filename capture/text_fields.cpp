#include "capture/text_fields.h"

#include <charconv>

#include "capture/capture.h"
#include "numbers/number_text.h"

namespace capture::text {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

bool all_digits(std::string_view t) {
    for (const char c : t) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

std::string_view after_words(std::string_view line, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t w = 0; w <= n; ++w) {
        while (i < line.size() && blank(line[i])) {
            ++i;
        }
        if (w == n) {
            break;
        }
        while (i < line.size() && !blank(line[i])) {
            ++i;
        }
    }
    return line.substr(i);
}

bool append_hex(std::string_view word, std::vector<std::uint8_t>& out) {
    if (word.empty() || word.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); i += 2) {
        std::uint8_t byte = 0;
        const char* pair = word.data() + i;
        // An unsigned value takes no sign, so only two hex digits make a byte.
        const auto [stop, ec] = std::from_chars(pair, pair + 2, byte, 16);
        if (ec != std::errc{} || stop != pair + 2) {
            return false;
        }
        out.push_back(byte);
    }
    return true;
}

std::string run_bytes(std::span<const std::string_view> hex_words, std::vector<std::uint8_t>& out) {
    for (const std::string_view w : hex_words) {
        if (!append_hex(w, out)) {
            return join({"\"", w.substr(0, 40), "\" is not hex bytes"});
        }
        if (out.size() > kMaxRunBytes) {
            return join(
                {"a run longer than the longest frame (", std::to_string(kMaxRunBytes), " bytes)"});
        }
    }
    return out.empty() ? "a run with no bytes" : "";
}

std::optional<std::int64_t> parse_seconds(std::string_view t) {
    constexpr std::size_t kMaxSecondDigits = 10;
    constexpr std::size_t kMaxDecimals = 6;
    const std::size_t point = t.find('.');
    if (point == std::string_view::npos || point == 0 || point > kMaxSecondDigits) {
        return std::nullopt;
    }
    const std::string_view whole = t.substr(0, point);
    const std::string_view part = t.substr(point + 1);
    if (part.empty() || part.size() > kMaxDecimals || !all_digits(whole) || !all_digits(part)) {
        return std::nullopt;
    }
    const auto seconds = numbers::parse_unsigned(whole, 9'999'999'999, numbers::Radix::DecimalOnly);
    const auto fraction = numbers::parse_unsigned(part, 999'999, numbers::Radix::DecimalOnly);
    std::int64_t us = static_cast<std::int64_t>(fraction.value);
    for (std::size_t i = part.size(); i < kMaxDecimals; ++i) {
        us *= 10;
    }
    return static_cast<std::int64_t>(seconds.value) * 1'000'000 + us;
}

std::optional<std::int64_t> parse_trace_time(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS.mmm
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddd";
    if (t.size() != kShape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (kShape[i] == 'd' ? t[i] < '0' || t[i] > '9' : t[i] != kShape[i]) {
            return std::nullopt;
        }
    }
    auto num = [t](std::size_t at, std::size_t n) {
        std::int64_t v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const std::int64_t month = num(5, 2);
    const std::int64_t day = num(8, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    const std::int64_t days =
        days_from_civil(num(0, 4), static_cast<unsigned>(month), static_cast<unsigned>(day));
    const std::int64_t ms =
        ((days * 24 + num(11, 2)) * 60 + num(14, 2)) * 60000 + num(17, 2) * 1000 + num(20, 3);
    return ms * 1000;
}

bool note_word(std::string_view w) {
    for (const char c : w) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return !w.empty();
}

bool printable(std::string_view line) {
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace capture::text
