// One request answered, from the head the gate read to the answer's last byte: looked at by the
// door, routed, and written to a sink that stands for the connection. Says whether the
// connection may carry the next request. Pure apart from what the sink and the handlers do.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tools/bench/console/http_request.h"
#include "tools/bench/console/http_response.h"
#include "tools/bench/console/http_routes.h"
#include "tools/bench/console/request_head.h"

namespace fee_bench::console {

// Where an answer's bytes go, in order; false when they cannot (the client is gone).
class AnswerSink {
  public:
    virtual ~AnswerSink() = default;
    virtual bool send(std::string_view bytes) = 0;
};

struct Exchanged {
    bool answered = false;    // the answer went out whole (or was left to send on)
    bool keep_alive = false;  // and the connection may carry another request
};

struct HttpService {
    HttpRoutes routes;
    // Before any route: true when it answered the request itself.
    std::function<bool(const HttpRequest&, HttpResponse&)> door;
    // The body of an error answer that has none yet (no route, a handler that failed).
    std::function<void(HttpResponse&)> error_body;

    // lane: the workers this runs on; a streamed answer is sent only on the streams lane.
    // closing: the server is stopping, so the answer says the connection closes.
    Exchanged answer(HttpRequest& request, Lane lane, bool closing, AnswerSink& sink) const;

  private:
    void route(HttpRequest& request, HttpResponse& response) const;
};

// Keeps what it is sent: for tests and for answers made before a connection takes them.
class StringSink : public AnswerSink {
  public:
    bool send(std::string_view bytes) override {
        text.append(bytes);
        return true;
    }
    std::string text;
};

}  // namespace fee_bench::console
