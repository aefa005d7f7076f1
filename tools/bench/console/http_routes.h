// Which handler answers a request: routes are tried in the order they were added, by method
// (a HEAD request takes the GET routes) and by path pattern. A pattern is the path itself, or
// holds one capture: "*" takes one segment (no '/'), "**" at its end takes the rest of the
// path. Pure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bench/console/http_request.h"
#include "tools/bench/console/http_response.h"

namespace fee_bench::console {

// What a pattern captured of the path, or nullopt when it does not match.
std::optional<std::string> match_path(std::string_view pattern, std::string_view path);

class HttpRoutes {
  public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    void get(std::string pattern, Handler handler);
    void post(std::string pattern, Handler handler);

    // Fills request.capture and answers; false (nothing answered) when no route takes it.
    bool dispatch(HttpRequest& request, HttpResponse& response) const;

  private:
    struct Route {
        std::string method;
        std::string pattern;
        Handler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace fee_bench::console
