/*
 * Parses one gathered request into method, path, parameters, headers and body. parse_request()
 * cuts the bytes at the first blank line, checks the request line, splits and decodes its target,
 * then hands each further line to add_header(). The helpers work on views into the caller's bytes,
 * and the results are copied into the request's own strings, so the request does not depend on
 * those bytes afterwards. Lookups go through first_of(), where the earliest match wins.
 */
#include "tools/bench/console/http_request.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace fee_bench::console {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::array<std::string_view, 10> kMethods = {
    "GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(c));
    // Gives 10 to 15 for the letters, so 'F' is 15 - and -1 for anything else, which callers must
    // test before using the value.
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The value of the count hex digits at text[at], or -1.
long hex_number(std::string_view text, std::size_t at, std::size_t count) {
    // Covers an escape cut off by the end of the text, such as a last "%4", which then counts as
    // no number.
    if (at + count > text.size()) {
        return -1;
    }
    long value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const int digit = hex_value(text[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Codes come from four hex digits, so they are at most 0xFFFF and three bytes are enough. For
// example 0x20AC becomes E2 82 AC: the top four bits, then six, then six.
void append_utf8(std::string& out, long code) {
    const auto byte = [&out](long value) { out.push_back(static_cast<char>(value)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The request line's words, however many spaces part them.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        // With no space left, find() gives npos, and min() turns that into the end of the line.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        // Two spaces in a row make an empty word here, which is skipped so that it does not add to
        // the word count.
        if (end > at) {
            words.push_back(line.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

HttpFields query_params(std::string_view query) {
    HttpFields params;
    std::size_t at = 0;
    // at moves to one past the separator, so the step after the last pair lands beyond size() and
    // ends the loop. The query "a=1&&b" gives a with "1" and b with an empty value; the empty pair
    // between them is skipped.
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string_view pair = query.substr(at, end - at);
        at = end + 1;
        if (pair.empty()) {
            continue;
        }
        const std::size_t equals = pair.find('=');
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        // Split first and decoded after, so an encoded '&' or '=' stays part of its name or value.
        // Without a '=', the count is npos and the whole pair is the name.
        params.emplace_back(percent_decoded(pair.substr(0, equals), true),
                            percent_decoded(value, true));
    }
    return params;
}

// A line "Name: value"; a line with no name, a name holding a space, or no value is passed
// over, as if it had not been sent.
void add_header(HttpFields& headers, std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (name.find_first_of(" \t") != std::string_view::npos || value.empty()) {
        return;
    }
    headers.emplace_back(name, value);
}

// The view returned points into fields, so it is good only while they live unchanged.
std::optional<std::string_view> first_of(const HttpFields& fields, std::string_view name,
                                         bool any_case) {
    for (const auto& [key, value] : fields) {
        if (any_case ? same_letters(key, name) : key == name) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower() is defined for unsigned char values and EOF only, so a negative char
               // has to be cast first.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
    return first_of(headers, name, true);
}

std::optional<std::string_view> HttpRequest::param(std::string_view name) const {
    return first_of(params, name, false);
}

std::string percent_decoded(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plus_is_space) {
            out.push_back(' ');
            continue;
        }
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == 'u') {
            const long code = hex_number(text, i + 2, 4);
            if (code >= 0) {
                append_utf8(out, code);
                // Five more characters are passed here and the sixth by the loop's own step:
                // "%u20AC" is six long. When the digits are bad, the code falls through, and the
                // '%' is kept as it stands.
                i += 5;
                continue;
            }
        }
        const long byte = hex_number(text, i + 1, 2);
        if (byte >= 0) {
            // One escape gives one raw byte, so "%41" is 'A', and a character of several bytes is
            // built from several escapes. The result need not be valid UTF-8 and may hold a zero
            // byte.
            out.push_back(static_cast<char>(byte));
            i += 2;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

ParsedRequest parse_request(std::string_view bytes) {
    ParsedRequest parsed;
    const std::size_t head_end = bytes.find("\r\n\r\n");
    // Without a blank line head_end is npos, so everything counts as head and the body stays
    // empty.
    const std::string_view head = bytes.substr(0, head_end);
    // The head stops before its final line break, so a request without headers has no line break
    // left to find and the line ends with the head.
    const std::size_t line_end = std::min(head.find(kLineEnd), head.size());
    // The line break counts too: 8190 characters just fit into 8192, and 8191 do not.
    if (line_end + kLineEnd.size() > kMaxRequestLine) {
        parsed.outcome = ParsedRequest::Outcome::LineTooLong;
        return parsed;
    }
    const std::vector<std::string_view> words = words_of(head.substr(0, line_end));
    if (words.size() != 3 ||
        std::find(kMethods.begin(), kMethods.end(), words[0]) == kMethods.end() ||
        (words[2] != "HTTP/1.0" && words[2] != "HTTP/1.1")) {
        // The outcome starts as Malformed and becomes Ok only at the very end, so leaving early
        // reports the failure.
        return parsed;
    }
    HttpRequest& request = parsed.request;
    request.method = words[0];
    request.version = words[2];
    std::string_view target = words[1];
    // The fragment goes before the query is looked for, so a '?' behind a '#' does not start one.
    target = target.substr(0, target.find('#'));
    const std::size_t question = target.find('?');
    // Cut at the '?' before decoding, so "%3F" in a path becomes a plain '?' and does not begin a
    // query. A '+' stays a '+' here.
    request.path = percent_decoded(target.substr(0, question), false);
    if (question != std::string_view::npos) {
        request.params = query_params(target.substr(question + 1));
    }
    std::size_t at = line_end + kLineEnd.size();
    while (at < head.size()) {
        // The last header has no line break after it within the head, so it runs to the head's
        // end.
        const std::size_t next = std::min(head.find(kLineEnd, at), head.size());
        add_header(request.headers, head.substr(at, next - at));
        at = next + kLineEnd.size();
    }
    if (head_end != std::string_view::npos) {
        request.body = bytes.substr(head_end + 4);
    }
    parsed.outcome = ParsedRequest::Outcome::Ok;
    return parsed;
}

}  // namespace fee_bench::console
