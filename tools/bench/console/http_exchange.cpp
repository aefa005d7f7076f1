/*
 * Takes one request from its raw bytes to a sent answer. answer() parses it, lets route() fill the
 * response, then writes the head and either the body or a stream's chunks to the sink. The result
 * tells the caller whether the connection can go on. error_body must be set, since it is called
 * without a check, while door may be left empty.
 */
#include "tools/bench/console/http_exchange.h"

#include <exception>

namespace fee_bench::console {
namespace {

// A streamed answer's pieces until its source ends it (the last, empty chunk) or the client
// goes; its tidying runs either way.
bool send_stream(const HttpResponse& response, AnswerSink& sink) {
    bool sent = true;
    for (;;) {
        const std::optional<std::string> piece = response.stream();
        if (!piece) {
            sent = sink.send(chunk({}));
            break;
        }
        if (!sink.send(chunk(*piece))) {
            sent = false;
            break;
        }
    }
    return sent;
}

}  // namespace

void HttpService::route(HttpRequest& request, HttpResponse& response) const {
    try {
        // The door comes first and keeps the request from the routes by returning true; the 404 is
        // for a request that neither of them took.
        if ((door && door(request, response)) || routes.dispatch(request, response)) {
            return;
        }
        response.status = 404;
    } catch (const std::exception&) {
        // Drops whatever the handler had filled in before it threw, so no half-made header or body
        // goes out with the 500.
        response = HttpResponse{};
        response.status = 500;
    }
}

Exchanged HttpService::answer(std::string_view bytes, const std::string& local_address,
                              bool closing, AnswerSink& sink) const {
    ParsedRequest parsed = parse_request(bytes);
    const Closing announced = closing ? Closing::Close : Closing::KeepAlive;
    if (parsed.outcome != ParsedRequest::Outcome::Ok) {
        // A request line too long leaves the connection as it was; one that does not parse
        // ends it.
        HttpResponse response;
        const bool too_long = parsed.outcome == ParsedRequest::Outcome::LineTooLong;
        response.status = too_long ? 414 : 400;
        error_body(response);
        const bool sent = sink.send(response_head(response, announced) + response.body);
        return {sent && too_long, sent && too_long && !closing};
    }
    HttpRequest& request = parsed.request;
    request.local_address = local_address;
    const bool close_asked = request.header("Connection") == "close";
    const bool close_after = closing || close_asked || request.version == "HTTP/1.0";
    // The go-ahead leaves before the handler runs; if it cannot be sent, the handler is not run at
    // all.
    if (request.header("Expect") == "100-continue" && !sink.send(kContinue)) {
        return {};
    }
    HttpResponse response;
    route(request, response);
    if (response.status >= 400 && response.body.empty() && !response.stream) {
        error_body(response);
    }
    // HEAD runs the same handler but is sent the head alone, and a stream's source is not asked
    // for any piece.
    const bool head_only = request.method == "HEAD";
    const std::string head =
        response_head(response, close_asked || closing ? Closing::Close : Closing::KeepAlive);
    if (!response.stream) {
        const bool sent = sink.send(head_only ? head : head + response.body);
        return {sent, sent && !close_after};
    }
    bool sent = sink.send(head);
    if (sent && !head_only) {
        sent = send_stream(response, sink);
    }
    // Also runs when the head could not be sent or the method was HEAD, where the source was never
    // read.
    if (response.at_end) {
        response.at_end();
    }
    return {sent, false};  // a stream's end is the connection's
}

}  // namespace fee_bench::console
