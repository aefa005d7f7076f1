/*
 * Reads a request's head into an HttpRequest and answers questions about its fields. parse_head
 * checks the request line, splits the target into path and parameters, then hands each following
 * line to add_header, whose first complaint ends the reading. Text is split on its raw separators
 * before it is percent-decoded, so an encoded separator stays data. Lookups return views into the
 * request's own strings, which hold only while that request lives unchanged.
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

// Gives 0 to 15, or -1 for any other character. The cast is needed because std::tolower is
// undefined for a negative char.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The value of the count hex digits at text[at], or -1.
long hex_number(std::string_view text, std::size_t at, std::size_t count) {
    // Digits cut off by the end of the text count as no number, so "%4" at the end stays as
    // written.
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

// Three bytes are enough, since four hex digits reach at most 0xFFFF. 0x20AC takes the last branch
// and becomes E2 82 AC.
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

// The request line's words, however many spaces part them.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        // When no space is left, find gives npos and min turns it into the line's end; at then
        // steps past the size and the loop stops.
        const std::size_t end = std::min(line.find(' ', at), line.size());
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
    // The bound may equal the size, where substr still gives an empty view; that pair is skipped.
    // "a=1&&b" gives a with "1" and b with an empty value.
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
        // Decoded only after the split, so "a=1%262" is one parameter with the value "1&2".
        // Without '=', equals is npos and the whole pair is the name.
        params.emplace_back(percent_decoded(pair.substr(0, equals), true),
                            percent_decoded(value, true));
    }
    return params;
}

std::optional<std::string_view> first_of(const HttpFields& fields, std::string_view name,
                                         bool any_case) {
    for (const auto& [key, value] : fields) {
        if (any_case ? same_letters(key, name) : key == name) {
            return value;
        }
    }
    return std::nullopt;
}

// A lone CR or LF is caught here, because parse_head breaks lines only at the two together. Tabs
// and bytes from 0x80 up pass.
bool holds_control_byte(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

// A line "Name: value" added to headers; what is wrong with it, or empty.
std::string add_header(HttpFields& headers, std::string_view line) {
    if (line.empty()) {
        return {};
    }
    // Tested before the colon is looked for, since a folded line without one would otherwise be
    // passed over in silence.
    if (line.front() == ' ' || line.front() == '\t') {
        return "a header line is folded onto the one before it";
    }
    if (holds_control_byte(line)) {
        return "a header holds a control byte";
    }
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) {
        return {};
    }
    const std::string_view name = line.substr(0, colon);
    // This also catches a space just before the colon, as in "Host : a", which must not be trimmed
    // into a valid name.
    if (name.find_first_of(" \t") != std::string_view::npos) {
        return "a header's name holds a space (\"" + std::string(name) + "\")";
    }
    const std::string_view value = trimmed(line.substr(colon + 1));
    // An empty header counts as not sent, but one that frames the body is kept to be refused.
    if (value.empty() && !same_letters(name, "Content-Length") &&
        !same_letters(name, "Transfer-Encoding")) {
        return {};
    }
    if (same_letters(name, "Host") && first_of(headers, "Host", true)) {
        return "the request has two Host headers";
    }
    headers.emplace_back(name, value);
    return {};
}

}  // namespace

// Once first is found, the search for the last such character must succeed too. For "\t a b " they
// are 2 and 4, so three characters remain.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool same_letters(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal is given no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
    return first_of(headers, name, true);
}

// Goes through every header of that name, unlike header(), which stops at the first. In
// "keep-alive, Close" the comma is at 10, and " Close" is left to be trimmed and compared.
bool HttpRequest::lists(std::string_view name, std::string_view word) const {
    for (const auto& [key, value] : headers) {
        if (!same_letters(key, name)) {
            continue;
        }
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t comma = std::min(rest.find(','), rest.size());
            if (same_letters(trimmed(rest.substr(0, comma)), word)) {
                return true;
            }
            // The last word has no comma after it, so the step is held to what remains:
            // remove_prefix beyond the view's size is undefined.
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
    }
    return false;
}

std::optional<std::string_view> HttpRequest::param(std::string_view name) const {
    return first_of(params, name, false);
}

// One pass from left to right, whose output is not decoded again: "%2541" becomes "%41", not "A".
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
                // With the loop's own step this passes all six characters of "%u20AC". If the four
                // digits are bad, the two-digit try below fails on the 'u' and the '%' is kept.
                i += 5;
                continue;
            }
        }
        const long byte = hex_number(text, i + 1, 2);
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
            i += 2;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// The outcome starts as Malformed, so an early return needs only to set why; Ok is set once the
// last line has been accepted.
ParsedRequest parse_head(std::string_view head) {
    ParsedRequest parsed;
    const std::size_t line_end = std::min(head.find(kLineEnd), head.size());
    // The line break counts even if the head ends without one: a line of 8190 bytes passes and one
    // of 8191 does not.
    if (line_end + kLineEnd.size() > kMaxRequestLine) {
        parsed.outcome = ParsedRequest::Outcome::LineTooLong;
        return parsed;
    }
    const std::vector<std::string_view> words = words_of(head.substr(0, line_end));
    if (words.size() != 3 ||
        std::find(kMethods.begin(), kMethods.end(), words[0]) == kMethods.end() ||
        (words[2] != "HTTP/1.0" && words[2] != "HTTP/1.1")) {
        parsed.why = "the request line is not METHOD TARGET HTTP/1.x";
        return parsed;
    }
    HttpRequest& request = parsed.request;
    request.method = words[0];
    request.version = words[2];
    std::string_view target = words[1];
    // The fragment goes first, so that a '?' inside it does not start a query.
    target = target.substr(0, target.find('#'));
    const std::size_t question = target.find('?');
    // The '?' was found in the raw target, so "/a%3Fb?x=1" has the path "/a?b" and the parameter
    // x. A '+' in a path stays a plus.
    request.path = percent_decoded(target.substr(0, question), false);
    if (question != std::string_view::npos) {
        request.params = query_params(target.substr(question + 1));
    }
    // With no header lines this lies past the head's end, and the loop does not run.
    std::size_t at = line_end + kLineEnd.size();
    while (at < head.size()) {
        const std::size_t next = std::min(head.find(kLineEnd, at), head.size());
        std::string why = add_header(request.headers, head.substr(at, next - at));
        if (!why.empty()) {
            parsed.why = std::move(why);
            return parsed;
        }
        at = next + kLineEnd.size();
    }
    parsed.outcome = ParsedRequest::Outcome::Ok;
    return parsed;
}

}  // namespace fee_bench::console
