/*
 * Picks the handler for a request by comparing its method and path with each stored route, and
 * runs the first that fits. match_path does the comparing and returns the captured text, which
 * dispatch puts into the request before the handler sees it. Where patterns overlap, the one added
 * first hides the later one.
 */
#include "tools/bench/console/http_routes.h"

#include <utility>

namespace fee_bench::console {
namespace {

constexpr std::string_view kRest = "**";
constexpr std::string_view kSegment = "*";

}  // namespace

std::optional<std::string> match_path(std::string_view pattern, std::string_view path) {
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) {
        // An exact match captures nothing but still returns an empty string, because nullopt means
        // no match.
        return pattern == path ? std::optional<std::string>("") : std::nullopt;
    }
    const std::string_view before = pattern.substr(0, star);
    if (path.substr(0, before.size()) != before) {
        return std::nullopt;
    }
    const std::string_view rest = path.substr(before.size());
    if (pattern.substr(star) == kRest) {
        return std::string(rest);
    }
    const std::string_view after = pattern.substr(star + kSegment.size());
    if (rest.size() < after.size() || rest.substr(rest.size() - after.size()) != after) {
        return std::nullopt;
    }
    const std::string_view captured = rest.substr(0, rest.size() - after.size());
    if (captured.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(captured);
}

void HttpRoutes::get(std::string pattern, Handler handler) {
    routes_.push_back({"GET", std::move(pattern), std::move(handler)});
}

void HttpRoutes::post(std::string pattern, Handler handler) {
    routes_.push_back({"POST", std::move(pattern), std::move(handler)});
}

bool HttpRoutes::dispatch(HttpRequest& request, HttpResponse& response) const {
    const std::string_view method =
        request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
    for (const Route& route : routes_) {
        if (route.method != method) {
            continue;
        }
        std::optional<std::string> captured = match_path(route.pattern, request.path);
        if (captured) {
            request.capture = std::move(*captured);
            route.handler(request, response);
            return true;
        }
    }
    return false;
}

}  // namespace fee_bench::console
