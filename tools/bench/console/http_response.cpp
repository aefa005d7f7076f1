/*
 * Holds an answer's status, headers and body or stream, and writes out its head and the chunks of
 * a streamed body. A handler fills the response with the setters; HttpService::answer then calls
 * response_head once and sends either the body after it or each piece through chunk(). Whether
 * stream is set decides how the body is framed, so it must be settled before the head is made.
 */
#include "tools/bench/console/http_response.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

namespace fee_bench::console {
namespace {

struct Reason {
    int status;
    std::string_view text;
};

// The size has to match the entries: a larger one would compile and leave entries with status 0
// and no text at the end.
constexpr std::array<Reason, 17> kReasons = {{{100, "Continue"},
                                              {200, "OK"},
                                              {303, "See Other"},
                                              {400, "Bad Request"},
                                              {401, "Unauthorized"},
                                              {403, "Forbidden"},
                                              {404, "Not Found"},
                                              {405, "Method Not Allowed"},
                                              {408, "Request Timeout"},
                                              {409, "Conflict"},
                                              {411, "Length Required"},
                                              {413, "Payload Too Large"},
                                              {414, "URI Too Long"},
                                              {415, "Unsupported Media Type"},
                                              {431, "Request Header Fields Too Large"},
                                              {500, "Internal Server Error"},
                                              {503, "Service Unavailable"}}};

// On every answer: no page of another origin may frame the console (a click through a frame
// it cannot see would reach the bench past the Origin check), the page's scripts and styles
// come only from the console itself, and no answer is read as another type than it says.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAlways = {{
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
     "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
}};

// Orders by name alone, without regard to case, so "content-type" and "Content-Type" count as
// equal. It has to stay a strict "less than", as sorting requires.
bool name_before(const std::pair<std::string, std::string>& a,
                 const std::pair<std::string, std::string>& b) {
    return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(),
                                        b.first.end(), [](char x, char y) {
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                   std::tolower(static_cast<unsigned char>(y));
                                        });
}

}  // namespace

// Appends and replaces nothing: a name set twice goes out as two lines. The same holds for the
// Content-Type that set_content and set_stream add, so use one of them, once per response.
void HttpResponse::set_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
}

void HttpResponse::set_content(std::string content, std::string type) {
    body = std::move(content);
    set_header("Content-Type", std::move(type));
}

// next gives a piece per call and nothing at its end. done is only stored here;
// HttpService::answer runs it after the last piece, when the client goes, and when it refuses the
// stream.
void HttpResponse::set_stream(std::string type, NextPiece next, std::function<void()> done) {
    set_header("Content-Type", std::move(type));
    stream = std::move(next);
    at_end = std::move(done);
}

std::string_view reason_phrase(int status) {
    // Taking the result as a pointer relies on the library's array iterators being plain pointers.
    const auto* found = std::find_if(kReasons.begin(), kReasons.end(),
                                     [status](const Reason& r) { return r.status == status; });
    return found == kReasons.end() ? std::string_view("Internal Server Error") : found->text;
}

std::string response_head(const HttpResponse& response, Closing closing) {
    // A copy, since the response is const and the framing headers belong only to this one head.
    HttpFields headers = response.headers;
    for (const auto& [name, value] : kAlways) {
        headers.emplace_back(name, value);
    }
    if (closing == Closing::Close) {
        headers.emplace_back("Connection", "close");
    } else {
        headers.emplace_back("Keep-Alive", "timeout=5, max=5");
    }
    if (response.stream) {
        headers.emplace_back("Transfer-Encoding", "chunked");
    } else {
        // Taken from the body even for a HEAD request, whose answer thus states the length that a
        // GET would carry.
        headers.emplace_back("Content-Length", std::to_string(response.body.size()));
    }
    // Stable, so headers of one name keep the order they were added in, the handler's before those
    // added here. A kept-alive text answer starts with Content-Length, Content-Security-Policy,
    // Content-Type.
    std::stable_sort(headers.begin(), headers.end(), name_before);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
    head += reason_phrase(response.status);
    head += "\r\n";
    for (const auto& [name, value] : headers) {
        head.append(name).append(": ").append(value).append("\r\n");
    }
    head += "\r\n";
    return head;
}

// The size goes in hex: "hello" becomes "5\r\nhello\r\n", and 26 bytes start with "1a". An empty
// piece gives "0\r\n\r\n", which ends the whole body, so a source must not return an empty string
// midway.
std::string chunk(std::string_view piece) {
    // Enough for the longest 64-bit size: 16 hex digits, the line break and the closing zero make
    // 19.
    std::array<char, 20> size{};
    const int n = std::snprintf(size.data(), size.size(), "%zx\r\n", piece.size());
    std::string out(size.data(), static_cast<std::size_t>(n));
    out.append(piece);
    out += "\r\n";
    return out;
}

}  // namespace fee_bench::console
