// An answer as a handler makes it, and the bytes that carry it: the status line with its
// reason, the headers in the order of their names, the body's length or, for a stream, its
// pieces in chunks. Pure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/bench/console/http_request.h"

namespace fee_bench::console {

struct HttpResponse {
    // The next piece of a streamed answer; nullopt ends it.
    using NextPiece = std::function<std::optional<std::string>()>;

    int status = 200;
    HttpFields headers;
    std::string body;
    NextPiece stream;              // set: the answer is streamed and body is not used
    std::function<void()> at_end;  // a stream's own tidying when it ends, however it ends

    void set_header(std::string name, std::string value);
    void set_content(std::string content, std::string type);
    void set_stream(std::string type, NextPiece next, std::function<void()> done);
};

// How the head ends the exchange: "Connection: close" for an answer after which the
// connection closes, else the offer to keep it open.
enum class Closing : bool { KeepAlive, Close };

// The reason phrase of a status, as the status line carries it.
std::string_view reason_phrase(int status);

// Status line and headers up to the blank line: Content-Length for a whole body (what a
// HEAD request would have got), Transfer-Encoding for a stream, and the framing and type
// policy every answer carries.
std::string response_head(const HttpResponse& response, Closing closing);

// One piece of a streamed answer; the empty piece ends it.
std::string chunk(std::string_view piece);

// Sent before the answer to a client that asked whether to send its body.
inline constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace fee_bench::console
