// A request as the console sees it: the method, the path and the query's parameters decoded,
// the headers (names compared without regard to case; the first of a repeated name counts) and
// the body. Its head is read once, by parse_head, when the gate has it whole: the lane, the
// body's length and the handlers all go by that one reading. Pure.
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
    // Whether a header of this name lists the word among its comma-separated words, in any
    // case (as "Connection: keep-alive, Close" lists "close").
    bool lists(std::string_view name, std::string_view word) const;
};

struct ParsedRequest {
    enum class Outcome : std::uint8_t { Ok, Malformed, LineTooLong };
    Outcome outcome = Outcome::Malformed;
    HttpRequest request;  // when Ok, without its body
    std::string why;      // when Malformed
};

// A request line longer than this, its line break included, is answered 414.
inline constexpr std::size_t kMaxRequestLine = 8192;

// head: the request line and header lines, without the blank line that ends them. A header
// line that is folded onto the one before, a name with a space in it or before its colon, a
// second Host or a control byte in a line make the head Malformed: readers that took such a
// head otherwise than this one would see another request in it. A line with no colon, or no
// name, is passed over, as is a header with an empty value.
ParsedRequest parse_head(std::string_view head);

// Spaces and tabs off both ends.
std::string_view trimmed(std::string_view text);

// %XX and %uXXXX (as UTF-8) decoded; a '%' that starts neither stays as it is. In a query,
// '+' is a space.
std::string percent_decoded(std::string_view text, bool plus_is_space);

// ASCII letters compared without case, as header names and their tokens are.
bool same_letters(std::string_view a, std::string_view b);

}  // namespace fee_bench::console
