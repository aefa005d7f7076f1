// A request as the console's handlers see it, read from the whole request the gate gathered:
// the method, the path and the query's parameters decoded, the headers (names compared without
// regard to case; the first of a repeated name counts) and the body. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fee_bench::console {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string path;     // decoded, without the query or a fragment
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    HttpFields headers;   // in the order they came
    HttpFields params;    // the query's, decoded, in the order they came
    std::string body;
    std::string capture;        // what the route's pattern captured of the path
    std::string local_address;  // the address the connection arrived on

    std::optional<std::string_view> header(std::string_view name) const;
    std::optional<std::string_view> param(std::string_view name) const;
};

struct ParsedRequest {
    enum class Outcome : std::uint8_t { Ok, Malformed, LineTooLong };
    Outcome outcome = Outcome::Malformed;
    HttpRequest request;  // when Ok
};

// A request line longer than this, its line break included, is answered 414.
inline constexpr std::size_t kMaxRequestLine = 8192;

// bytes: one whole request, head and body, as the gate handed it on.
ParsedRequest parse_request(std::string_view bytes);

// %XX and %uXXXX (as UTF-8) decoded; a '%' that starts neither stays as it is. In a query,
// '+' is a space.
std::string percent_decoded(std::string_view text, bool plus_is_space);

// ASCII letters compared without case, as header names and their tokens are.
bool same_letters(std::string_view a, std::string_view b);

}  // namespace fee_bench::console
