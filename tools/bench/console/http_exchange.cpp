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

Exchanged HttpService::answer(HttpRequest& request, Lane lane, bool closing,
                              AnswerSink& sink) const {
    const bool close_after =
        closing || request.lists("Connection", "close") || request.version == "HTTP/1.0";
    HttpResponse response;
    route(request, response);
    if (response.stream && lane != Lane::Streams) {
        // It would hold a worker that answers at once: refused, and tidied as it ends.
        if (response.at_end) {
            response.at_end();
        }
        response = HttpResponse{};
        response.status = 500;
    }
    if (response.status >= 400 && response.body.empty() && !response.stream) {
        error_body(response);
    }
    const bool head_only = request.method == "HEAD";
    const std::string head =
        response_head(response, close_after ? Closing::Close : Closing::KeepAlive);
    if (!response.stream) {
        const bool sent = sink.send(head_only ? head : head + response.body);
        return {sent, sent && !close_after};
    }
    bool sent = sink.send(head);
    if (sent && !head_only) {
        sent = send_stream(response, sink);
    }
    if (response.at_end) {
        response.at_end();
    }
    return {sent, false};  // a stream's end is the connection's
}

}  // namespace fee_bench::console
