/*
 * Decides from the bytes received so far whether a request is whole, must wait for more or is
 * refused, and picks its lane. scan_head() keeps nothing between calls: it looks for the blank
 * line that ends the head, walks the header lines for the two that describe the body, checks the
 * limits, then compares what has arrived with what was announced. Refusals are built by refused(),
 * which leaves the lane and request_bytes at their defaults.
 */
#include "tools/bench/console/request_head.h"

#include <algorithm>
#include <optional>

#include "tools/bench/console/http_request.h"

namespace fee_bench::console {
namespace {

constexpr std::string_view kEnd = "\r\n\r\n";
constexpr std::string_view kEventsPath = "/api/events";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

HeadScan refused(int status, std::string message) {
    HeadScan scan;
    scan.outcome = HeadScan::Outcome::Refused;
    scan.status = status;
    scan.message = std::move(message);
    return scan;
}

Lane lane_of(std::string_view request_line) {
    const std::size_t space = request_line.find(' ');
    const std::string_view method = request_line.substr(0, space);
    std::string_view target =
        space == std::string_view::npos ? std::string_view() : request_line.substr(space + 1);
    // find() gives npos, the largest size_t, for a character that is absent, so the nearer end
    // wins and with neither the target stays whole: "/api/events?x=1 HTTP/1.1" becomes
    // "/api/events".
    target = target.substr(0, std::min(target.find(' '), target.find('?')));
    if (method == "GET" && target == kEventsPath) {
        return Lane::Streams;
    }
    // Any method but GET and HEAD, unknown ones included, counts as a change. HEAD of the event
    // path is a plain read.
    return method == "GET" || method == "HEAD" ? Lane::Reads : Lane::Changes;
}

}  // namespace

HeadScan scan_head(std::string_view bytes, std::size_t max_head, std::size_t max_body) {
    const std::size_t end = bytes.find(kEnd);
    if (end == std::string_view::npos) {
        // With no end in sight the head is already longer than what has arrived, so it can be
        // refused without waiting for the rest.
        if (bytes.size() > max_head) {
            return refused(
                431, "the request's head is longer than " + std::to_string(max_head) + " bytes");
        }
        return {};
    }
    const std::size_t head_bytes = end + kEnd.size();
    if (head_bytes > max_head) {
        return refused(431,
                       "the request's head is longer than " + std::to_string(max_head) + " bytes");
    }
    const std::string_view head = bytes.substr(0, end);
    const std::size_t first_break = head.find("\r\n");
    std::optional<std::size_t> length;
    std::size_t at = first_break == std::string_view::npos ? head.size() : first_break + 2;
    while (at < head.size()) {
        const std::size_t next = std::min(head.find("\r\n", at), head.size());
        const std::string_view line = head.substr(at, next - at);
        at = next + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (same_letters(name, "Transfer-Encoding")) {
            return refused(411, "a request body must come with its Content-Length, at most " +
                                    std::to_string(max_body) +
                                    " bytes: chunked bodies are refused");
        }
        if (!same_letters(name, "Content-Length")) {
            continue;
        }
        // At most 19 digits keep the value below 2^64 (the largest is 9999999999999999999), so
        // stoull cannot overflow and throw.
        if (value.empty() || value.size() > 19 ||
            value.find_first_not_of("0123456789") != std::string_view::npos) {
            return refused(400, "the Content-Length is not a number");
        }
        const std::size_t n = std::stoull(std::string(value));
        // Repeated lengths are compared as numbers: 10 and 010 agree, 10 and 11 are refused.
        if (length && *length != n) {
            return refused(400, "the request has two different Content-Lengths");
        }
        length = n;
    }
    if (length.value_or(0) > max_body) {
        return refused(413,
                       "the request body is larger than " + std::to_string(max_body) + " bytes");
    }
    HeadScan scan;
    scan.lane = lane_of(head.substr(0, first_break));
    // head_bytes is at most bytes.size() here, so the subtraction cannot wrap. With 65 bytes, a
    // 60-byte head and a length of 10, only 5 bytes of the body are in: the outcome stays
    // NeedMore, though the lane is already set.
    if (bytes.size() - head_bytes < length.value_or(0)) {
        return scan;  // the body is still coming
    }
    scan.outcome = HeadScan::Outcome::Ready;
    scan.request_bytes = head_bytes + length.value_or(0);
    return scan;
}

}  // namespace fee_bench::console
