/*
 * Pairs the calls of two runs by position and turns what differs into sentences for a reader. Each
 * pair goes through compare_one, which appends to one shared list, so the differences come out in
 * call order and one call can give several. Calls left over in the longer run follow at the end.
 * Nothing realigns the runs: a call missing from the middle of one shifts every later pair.
 */
#include "capture/call_diff.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace capture {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string hex(std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

// Division truncates toward zero, so the sign is lost between -999 and -1 and is put back by hand:
// -250 gives "-0.2 ms", while -1500 gets its minus from the whole part, "-1.5 ms". Tenths are cut,
// not rounded.
std::string milliseconds(std::int64_t us) {
    const std::string whole = std::to_string(us / 1000);
    const std::string tenth = std::to_string(std::abs(us % 1000) / 100);
    return (us < 0 && us > -1000 ? "-" : "") + whole + "." + tenth + " ms";
}

// "differs at byte 9: 12 against 2F" or "is 12 bytes against 30 (the first 12 the same)".
std::optional<std::string> bytes_differ(const Bytes& a, const Bytes& b) {
    // The form with both ends stops at the shorter sequence, so neither iterator runs past its own
    // data.
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ia == a.end() && ib == b.end()) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(ia - a.begin());
    if (ia != a.end() && ib != b.end()) {
        return "differs at byte " + std::to_string(at) + ": " + hex(*ia) + " against " + hex(*ib);
    }
    return "is " + std::to_string(a.size()) + " bytes against " + std::to_string(b.size()) +
           " (the first " + std::to_string(at) + " the same)";
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

void compare_one(std::size_t number, const Call& a, const Call& b, std::int64_t margin_us,
                 std::vector<CallDifference>& out) {
    auto add = [&](std::string what) { out.push_back({number, a.command, std::move(what)}); };
    const std::pair<const char*, const Bytes*> fields[] = {
        {"request", &a.request}, {"reply", &a.reply}, {"late bytes", &a.late}};
    // Same order as fields, since the loop pairs the two arrays by index.
    const Bytes* theirs[] = {&b.request, &b.reply, &b.late};
    // Bytes after the host's read are seen on the line only.
    const std::size_t compared = a.from_trace || b.from_trace ? 2 : std::size(fields);
    for (std::size_t i = 0; i < compared; ++i) {
        if (const auto d = bytes_differ(*fields[i].second, *theirs[i])) {
            add(std::string(fields[i].first) + " " + *d);
        }
    }
    if (a.verdict != b.verdict) {
        add("verdict " + quoted(a.verdict) + " against " + quoted(b.verdict));
    }
    if (a.traced_verdict && b.traced_verdict && *a.traced_verdict != *b.traced_verdict) {
        add("traced verdict " + quoted(*a.traced_verdict) + " against " +
            quoted(*b.traced_verdict));
    }
    if (a.result && b.result && *a.result != *b.result) {
        add("result " + quoted(*a.result) + " against " + quoted(*b.result));
    }
    // Each reply is timed from its own request, so the runs' different starting times cancel out.
    // With a margin of 2000, delays of 34400 and 36900 report "moved 2.5 ms"; a shift of exactly
    // 2000 is not reported.
    if (a.reply_us && b.reply_us) {
        const std::int64_t da = *a.reply_us - a.request_us;
        const std::int64_t db = *b.reply_us - b.request_us;
        if (std::abs(da - db) > margin_us) {
            add("timing moved " + milliseconds(db - da) + ": the reply after " + milliseconds(da) +
                " against " + milliseconds(db) + ", more than the margin of " +
                milliseconds(margin_us));
        }
    }
}

}  // namespace

std::vector<CallDifference> compare_calls(const std::vector<Call>& a, const std::vector<Call>& b,
                                          std::int64_t margin_us) {
    std::vector<CallDifference> out;
    const std::size_t both = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < both; ++i) {
        compare_one(i + 1, a[i], b[i], margin_us, out);
    }
    for (std::size_t i = both; i < std::max(a.size(), b.size()); ++i) {
        const bool first = i < a.size();
        out.push_back({i + 1, (first ? a : b)[i].command,
                       first ? "only in the first run" : "only in the second run"});
    }
    return out;
}

}  // namespace capture
