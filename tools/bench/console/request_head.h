// What the console learns of a request before a worker takes it: whether its head and body
// have arrived whole, which lane serves it, or why it is refused unread. The head is read by
// parse_head, once, and what it read goes on with the request. A body must say its length, at
// most the API's limit: a chunked body or a longer one is refused before a byte of it is read.
// Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/bench/console/http_request.h"

namespace fee_bench::console {

// Event streams hold their worker for as long as they stay open; reads answer at once;
// changes may wait for the bench directory's lock. Each lane has workers of its own.
enum class Lane : std::uint8_t { Streams, Reads, Changes };

// The lane of a request as the head read it: the event stream's path, however it was
// written, goes to the streams.
Lane lane_of(const HttpRequest& request);

struct HeadScan {
    // NeedMore with head_bytes set: the head is read, the body is still coming.
    enum class Outcome : std::uint8_t { NeedMore, Ready, Refused };
    Outcome outcome = Outcome::NeedMore;
    std::size_t head_bytes = 0;     // once the head is whole
    std::size_t request_bytes = 0;  // head and body, once the head is whole
    Lane lane = Lane::Reads;
    bool wants_continue = false;  // the client waits for "100 Continue" to send its body
    HttpRequest request;          // the head as read, without the body
    int status = 0;               // when Refused
    std::string message;
};

// Reads the start of a connection's bytes. A head longer than max_head or a body longer than
// max_body is refused, as is a body sent in chunks and a head parse_head finds malformed.
HeadScan scan_head(std::string_view bytes, std::size_t max_head, std::size_t max_body);

}  // namespace fee_bench::console
