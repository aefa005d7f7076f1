#include "tools/common/trace_reason.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "cli/text_values.h"

namespace cli {

namespace {

constexpr std::string_view kReaderLibrary = "tagwell";
constexpr std::string_view kSimulatedReader = "simreader";

// The views point into the text given to trace_reason, so they are valid only as long as that text
// is.
struct TraceLine {
    long pid = 0;
    std::string_view library;
    std::string_view event;
    std::string_view text;
};

// Splits off the word before the next space; the rest stays in line.
std::string_view next_word(std::string_view& line) {
    const auto space = line.find(' ');
    // Without a space, the whole rest is the word and line becomes empty, so further calls yield
    // empty words instead of failing.
    const std::string_view word = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    return word;
}

bool parse_line(std::string_view line, TraceLine& out) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    next_word(line);  // the time stamp
    const std::string_view pid = next_word(line);
    const auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), out.pid);
    // from_chars stops at the first character that is not a digit without reporting an error, so
    // "41x" is refused only because end falls short of the word's end.
    if (ec != std::errc{} || end != pid.data() + pid.size()) {
        return false;
    }
    out.library = next_word(line);
    out.event = next_word(line);
    out.text = line;
    return !out.event.empty();
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "\\.\COM3: COM3 is held by another program (error 5)" without the device: the text after
// the first "COM<n>: ", since every device name ends in its COM name.
std::string_view after_device(std::string_view text) {
    // A "COM" with no digits, or not followed by ": ", is passed over and the search resumes one
    // character later. With no match the text comes back whole.
    for (auto at = text.find("COM"); at != std::string_view::npos; at = text.find("COM", at + 1)) {
        std::size_t end = at + 3;
        while (end < text.size() && is_digit(text[end])) {
            ++end;
        }
        if (end > at + 3 && text.substr(end, 2) == ": ") {
            return text.substr(end + 2);
        }
    }
    return text;
}

}  // namespace

std::string trace_reason(std::string_view lines, long pid, std::string_view library,
                         const ReaderFacts& facts) {
    std::string open_failed;
    std::string verdict;
    std::vector<VendorLine> vendor;
    // A copy, because a bench line in the trace may replace the bench_failure the caller gave.
    ReaderFacts reader = facts;
    while (!lines.empty()) {
        const auto newline = lines.find('\n');
        const std::string_view line = lines.substr(0, newline);
        lines = newline == std::string_view::npos ? std::string_view{} : lines.substr(newline + 1);
        TraceLine t;
        if (!parse_line(line, t) || t.pid != pid) {
            continue;
        }
        // The simulated reader says in the card reader library's trace what it alone knows.
        if (library == kReaderLibrary && t.library == kSimulatedReader && t.event == "bench") {
            // Handled before the library filter below, which would drop the line for its different
            // library word.
            reader.bench_failure = std::string(t.text);
            continue;
        }
        if (t.library != library) {
            continue;
        }
        // Later lines overwrite earlier ones, so the last reason of each sort is kept.
        if (t.event == "open-failed") {
            open_failed = std::string(after_device(t.text));
        } else if (t.event == "verdict" && t.text != "ok") {
            verdict = std::string(t.text);
        } else if (t.event == "vendor") {
            if (auto call = parse_vendor_line(t.text)) {
                vendor.push_back(*call);
            }
        }
    }
    if (!open_failed.empty()) {
        return open_failed;
    }
    return !verdict.empty() ? verdict : reader_reason(vendor, reader);
}

}  // namespace cli
