#include "tools/common/reader_reason.h"

#include <charconv>

#include "cli/text_values.h"

namespace cli {

namespace {

// The simulated reader's statuses (sim/reader/simreader_control.h).
enum SimStatus : long long {
    kNoCard = 1,
    kAuthFailed = 2,
    kAccessDenied = 3,
    kNotConnected = 4,
    kBadArgument = 5,
    kBenchFailed = 6,
};

std::optional<long long> parse_number(std::string_view text) {
    long long value = 0;
    // from_chars stops at the first character that is not a digit, so the end must be checked too:
    // "12x" would otherwise pass as 12.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// "sector=1" in "handle=257, key_set=0, sector=1".
std::optional<long long> argument(std::string_view args, std::string_view name) {
    while (!args.empty()) {
        const auto comma = args.find(", ");
        const std::string_view arg = args.substr(0, comma);
        args = comma == std::string_view::npos ? std::string_view{} : args.substr(comma + 2);
        // The '=' must follow the name directly, so looking for "sector" does not stop at a longer
        // name that starts the same way. The first match decides, even when its value is not a
        // number.
        if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
            return parse_number(arg.substr(name.size() + 1));
        }
    }
    return std::nullopt;
}

// An argument missing from the trace shows as "?", so the message still reads as a sentence.
std::string number(std::optional<long long> value) {
    return value ? std::to_string(*value) : std::string("?");
}

bool is_card_search(std::string_view call) {
    return call == "vendor_prepare_search" || call == "vendor_request_card" ||
           call == "vendor_resolve_serial" || call == "vendor_select_card";
}

// The words the call alone tells, whoever made the status.
std::string cause_of_call(const VendorLine& line) {
    if (is_card_search(line.call)) {
        return "no card in the field";
    }
    if (line.call == "vendor_query_info") {
        return "the reader does not answer";
    }
    if (line.call == "vendor_store_key") {
        return concat({"the reader did not take the key for sector ", number(line.sector)});
    }
    if (line.call == "vendor_authenticate") {
        return concat({"sector ", number(line.sector),
                       " refused the key (wrong key or key type), or the card left the field"});
    }
    if (line.call == "vendor_read_block") {
        return concat({"block ", number(line.block), " could not be read"});
    }
    if (line.call == "vendor_write_block") {
        return concat({"block ", number(line.block), " could not be written"});
    }
    if (line.call == "vendor_close_reader") {
        return "the reader could not be closed";
    }
    // A call not listed above still gets a cause, so this function never returns an empty text.
    return concat({line.call, " failed"});
}

// The words the simulated reader's status adds; empty where the call's own words say it.
std::string cause_of_sim_status(const VendorLine& line, const ReaderFacts& facts) {
    switch (line.status) {
        case kNoCard:
            // One status, two meanings: a failed search never found a card, while any other call
            // had one to work with before.
            return is_card_search(line.call) ? "no card in the field" : "the card left the field";
        case kAuthFailed:
            return concat(
                {"sector ", number(line.sector), " refused the key (wrong key or key type)"});
        case kAccessDenied:
            return concat({"block ", number(line.block),
                           " is outside the authenticated sector, or its access bits forbid it"});
        case kNotConnected:
            return "the reader connection was lost (unplugged?)";
        case kBadArgument:
            return "the reader refused an argument";
        case kBenchFailed:
            return !facts.bench_failure.empty()
                       ? facts.bench_failure
                       : std::string("the bench directory (SIMREADER_DIR) could not be used");
        default:
            // Empty tells reader_reason to fall back on cause_of_call.
            return {};
    }
}

}  // namespace

std::optional<VendorLine> parse_vendor_line(std::string_view text) {
    const auto open = text.find('(');
    // Searched from the end, so the status is what follows the last arrow even if an argument
    // contains one.
    const auto arrow = text.rfind(") -> ");
    if (open == std::string_view::npos || arrow == std::string_view::npos || arrow < open) {
        return std::nullopt;
    }
    VendorLine line;
    line.call = text.substr(0, open);
    const std::string_view args = text.substr(open + 1, arrow - open - 1);
    line.sector = argument(args, "sector");
    line.block = argument(args, "block");
    // Skips the five characters of ") -> ". For "vendor_authenticate(handle=257, key_set=0,
    // sector=1) -> 2 (failed)" the rest is "2 (failed)": the status is 2 and the text from the
    // space on marks the failure.
    std::string_view rest = text.substr(arrow + 5);
    const auto space = rest.find(' ');
    const auto status = parse_number(rest.substr(0, space));
    if (!status) {
        return std::nullopt;
    }
    line.status = *status;
    line.failed = space != std::string_view::npos && rest.substr(space) == " (failed)";
    return line;
}

std::string reader_reason(std::span<const VendorLine> calls, const ReaderFacts& facts) {
    // Points into calls, so it is valid only while the caller's lines are.
    const VendorLine* last = nullptr;
    bool open_failed = false;
    for (const VendorLine& line : calls) {
        if (line.call == "vendor_open_reader") {
            open_failed = line.failed;  // the probe after it fails too, and has the status
        }
        if (line.failed) {
            last = &line;
        }
    }
    if (last == nullptr) {
        return {};
    }
    std::string cause = facts.simulated ? cause_of_sim_status(*last, facts) : std::string{};
    // A failed open outranks the status of the call after it, except for a bench failure, which
    // explains why the open failed. A later open that succeeds clears open_failed. For a simulated
    // vendor_authenticate with status 2 on sector 1, the result is "sector 1 refused the key
    // (wrong key or key type) [status 2 from vendor_authenticate]".
    if (cause.empty() || (open_failed && last->status != kBenchFailed)) {
        cause = open_failed ? "no reader connected (open failed)" : cause_of_call(*last);
    }
    return concat({cause, " [status ", std::to_string(last->status), " from ", last->call, "]"});
}

}  // namespace cli
