/*
 * Decides from the bytes received so far whether a request is refused, still incomplete or ready,
 * and which lane it belongs to. scan_head finds the end of the head, has it parsed, takes the
 * body's length from the headers and works out the request's full size. It keeps nothing between
 * calls, so it can be run again from the first byte when more have arrived.
 */
#include "tools/bench/console/request_head.h"

#include <optional>

namespace fee_bench::console {
namespace {

constexpr std::string_view kEnd = "\r\n\r\n";
constexpr std::string_view kEventsPath = "/api/events";

HeadScan refused(int status, std::string message) {
    HeadScan scan;
    scan.outcome = HeadScan::Outcome::Refused;
    scan.status = status;
    scan.message = std::move(message);
    return scan;
}

HeadScan too_long(std::size_t max_head) {
    return refused(431, "the request's head is longer than " + std::to_string(max_head) + " bytes");
}

// The body's length as the headers give it, or a refusal.
std::optional<HeadScan> body_length(const HttpRequest& request, std::size_t max_body,
                                    std::size_t& length) {
    length = 0;
    bool given = false;
    for (const auto& [name, value] : request.headers) {
        if (same_letters(name, "Transfer-Encoding")) {
            return refused(411, "a request body must come with its Content-Length, at most " +
                                    std::to_string(max_body) +
                                    " bytes: chunked bodies are refused");
        }
        if (!same_letters(name, "Content-Length")) {
            continue;
        }
        // Nineteen digits always fit in 64 bits, while twenty may not, and std::stoull would then
        // throw. It would also accept a sign or leading spaces, hence the check for digits only.
        if (value.empty() || value.size() > 19 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            return refused(400, "the Content-Length is not a number");
        }
        const std::size_t n = std::stoull(value);
        // The flag tells a first length from a repeated one, even when the first was 0: 0 then 5
        // is refused, 5 then 5 passes. Different lengths would leave it unclear where the body
        // ends.
        if (given && length != n) {
            return refused(400, "the request has two different Content-Lengths");
        }
        length = n;
        given = true;
    }
    if (length > max_body) {
        return refused(413,
                       "the request body is larger than " + std::to_string(max_body) + " bytes");
    }
    return std::nullopt;
}

}  // namespace

// Only a GET or HEAD of the events path is a stream; a POST to the same path counts as a change.
Lane lane_of(const HttpRequest& request) {
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (read && request.path == kEventsPath) {
        return Lane::Streams;
    }
    return read ? Lane::Reads : Lane::Changes;
}

HeadScan scan_head(std::string_view bytes, std::size_t max_head, std::size_t max_body) {
    const std::size_t end = bytes.find(kEnd);
    if (end == std::string_view::npos) {
        // No blank line yet: the head has either outgrown its limit, or the default scan leaves
        // the request undecided until more bytes come.
        return bytes.size() > max_head ? too_long(max_head) : HeadScan{};
    }
    const std::size_t head_bytes = end + kEnd.size();
    if (head_bytes > max_head) {
        return too_long(max_head);
    }
    ParsedRequest parsed = parse_head(bytes.substr(0, end));
    if (parsed.outcome == ParsedRequest::Outcome::LineTooLong) {
        return refused(
            414, "the request line is longer than " + std::to_string(kMaxRequestLine) + " bytes");
    }
    if (parsed.outcome != ParsedRequest::Outcome::Ok) {
        return refused(400, "bad request: " + parsed.why);
    }
    std::size_t length = 0;
    if (std::optional<HeadScan> refusal = body_length(parsed.request, max_body, length)) {
        return std::move(*refusal);
    }
    HeadScan scan;
    scan.head_bytes = head_bytes;
    // A head of 100 bytes with a Content-Length of 20 gives 120. The length has passed the
    // max_body check by now.
    scan.request_bytes = head_bytes + length;
    // Read before the request is moved into the scan below, as are the version and the Expect
    // header.
    scan.lane = lane_of(parsed.request);
    scan.wants_continue =
        length > 0 && parsed.request.version == "HTTP/1.1" &&
        same_letters(parsed.request.header("Expect").value_or(""), "100-continue");
    scan.request = std::move(parsed.request);
    // More bytes than the request needs are no error: request_bytes tells where this one ends.
    if (bytes.size() >= scan.request_bytes) {
        scan.outcome = HeadScan::Outcome::Ready;
    }
    return scan;
}

}  // namespace fee_bench::console
