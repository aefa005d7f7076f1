// The console's HTTP layer on its own: what a request's head is read as, which route takes
// it, and the bytes of the answer with what they say about the connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/bench/console/connection_gate.h"
#include "tools/bench/console/http_exchange.h"
#include "tools/bench/console/http_request.h"
#include "tools/bench/console/http_response.h"
#include "tools/bench/console/http_routes.h"

namespace fee_bench::console {
namespace {

using Outcome = ParsedRequest::Outcome;

TEST(HttpRequest, RequestLinesThatDoNotReadAsARequestAreMalformed) {
    // The count includes the line's end: 5 bytes of "GET /", 8176 of filler, 9 of " HTTP/1.1" and
    // 2 of CRLF make 8192.
    const std::string line_of_8192 = "GET /" + std::string(8192 - 16, 'a') + " HTTP/1.1\r\n";
    // The last two rows sit on either side of the limit. The first drops the CRLF, which the loop
    // puts back, for 8192 bytes and Ok; the second adds one more 'a' for 8193 and LineTooLong.
    const struct {
        std::string head;
        Outcome outcome;
    } cases[] = {
        {"GET /api/state HTTP/1.1", Outcome::Ok},
        {"GET  /api/state HTTP/1.1 ", Outcome::Ok},  // extra spaces part words, no more
        {"DELETE /x HTTP/1.0", Outcome::Ok},
        {"GET /a b HTTP/1.1", Outcome::Malformed},
        {"GET HTTP/1.1", Outcome::Malformed},
        {"get /api/state HTTP/1.1", Outcome::Malformed},
        {"BREW /pot HTTP/1.1", Outcome::Malformed},
        {"GET / HTTP/2.0", Outcome::Malformed},
        {"GET / http/1.1", Outcome::Malformed},
        {"", Outcome::Malformed},
        {line_of_8192.substr(0, line_of_8192.size() - 2), Outcome::Ok},
        {"GET /a" + line_of_8192.substr(5, line_of_8192.size() - 7), Outcome::LineTooLong},
    };
    for (const auto& c : cases) {
        // The message is cut to 60 characters so that a failure in the long rows does not print 8
        // KB.
        EXPECT_EQ(parse_head(c.head + "\r\nHost: h").outcome, c.outcome) << c.head.substr(0, 60);
    }
}

TEST(HttpRequest, PathAndQueryAreDecodedApartAndTheFirstOfARepeatedNameCounts) {
    // The target is split at '#', '?', '&' and '=' before anything is decoded, so in t=x%3D%26y
    // the escaped signs end up inside the value, "x=&y". An empty piece between two '&' gives no
    // parameter, while a bare name gives one with an empty value.
    const struct {
        std::string target;
        // The %u00e9%00 row decodes to two UTF-8 bytes and a NUL. Its expected path is therefore
        // built with an explicit length of 14 (11 + 2 + 1), as a plain literal would stop before
        // the NUL.
        std::string path;
        // A list of pairs rather than a map, since the order sent and repeated names are both
        // kept.
        std::vector<std::pair<std::string, std::string>> params;
    } cases[] = {
        {"/api/cards/al%69ce", "/api/cards/alice", {}},
        {"/api/cards/a%2Fb", "/api/cards/a/b", {}},
        {"/api/cards/a+b", "/api/cards/a+b", {}},          // '+' is a space only in a query
        {"/api/cards/a%zzb%4", "/api/cards/a%zzb%4", {}},  // no escape: kept as sent
        {"/api/cards/%u00e9%00", std::string("/api/cards/\xC3\xA9\0", 14), {}},
        {"/api/faults#part", "/api/faults", {}},
        {"/f?li%6dit=%35&after=%2B1", "/f", {{"limit", "5"}, {"after", "+1"}}},
        {"/f?a=1+2&a=x&&b&c=", "/f", {{"a", "1 2"}, {"a", "x"}, {"b", ""}, {"c", ""}}},
        {"/f?t=x%3D%26y#z", "/f", {{"t", "x=&y"}}},
    };
    for (const auto& c : cases) {
        const ParsedRequest parsed = parse_head("GET " + c.target + " HTTP/1.1");
        ASSERT_EQ(parsed.outcome, Outcome::Ok) << c.target;
        EXPECT_EQ(parsed.request.path, c.path) << c.target;
        EXPECT_EQ(parsed.request.params, c.params) << c.target;
    }
    const ParsedRequest twice = parse_head("GET /f?limit=5&limit=x HTTP/1.1");
    // param returns the first match, so the later "x" cannot replace the 5.
    EXPECT_EQ(twice.request.param("limit"), "5");
    EXPECT_EQ(twice.request.param("LIMIT"), std::nullopt);  // parameter names keep their case
}

TEST(HttpRequest, HeadersAreFoundWhateverTheirCaseAndLinesThatAreNoHeaderArePassedOver) {
    // The text ends without a CRLF: parse_head takes the head as it stands before the blank line.
    const ParsedRequest parsed = parse_head(
        "POST /p HTTP/1.1\r\n"
        "host:\t127.0.0.1:80 \r\n"
        "Origin:\r\n"
        "Bogus line\r\n"
        ": no name\r\n"
        "Connection: keep-alive, Close\r\n"
        "Content-Type: application/json\r\n"
        "Content-Length: 2");
    ASSERT_EQ(parsed.outcome, Outcome::Ok);
    const HttpRequest& request = parsed.request;
    // The name is matched in any case, and the tab before the value and the space after it are
    // trimmed.
    EXPECT_EQ(request.header("Host"), "127.0.0.1:80");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("Origin"), std::nullopt);  // sent empty: as if not sent
    // Seven lines follow the request line, and four are kept: host, Connection, Content-Type and
    // Content-Length. The empty Origin, the line without a colon and the one without a name are
    // dropped.
    EXPECT_EQ(request.headers.size(), 4U);
    EXPECT_TRUE(request.lists("connection", "close"));
    EXPECT_TRUE(request.lists("Connection", "KEEP-ALIVE"));
    // lists compares whole comma-separated words, so a beginning such as "clo" does not match
    // "Close". A slash does not part words either, which is why "json" is not found in
    // application/json below.
    EXPECT_FALSE(request.lists("Connection", "clo"));
    EXPECT_FALSE(request.lists("Content-Type", "json"));
}

TEST(HttpRequest, HeadsThatOtherReadersCouldTakeForAnotherRequestAreMalformed) {
    // Each line here is an error, whereas a line with no colon is merely skipped: a space in a
    // name, a fold or a second Host may be read differently by another program on the way. The NUL
    // row needs its length of 8 or the literal would end at the NUL.
    const struct {
        std::string line;
        const char* why;
    } cases[] = {
        {"Host : a", "a header's name holds a space (\"Host \")"},
        {"X Y: spaced name", "a header's name holds a space (\"X Y\")"},
        {" folded: on", "a header line is folded onto the one before it"},
        {"\tfolded", "a header line is folded onto the one before it"},
        {"host: b", "the request has two Host headers"},
        {std::string("X-A: a\0b", 8), "a header holds a control byte"},
        {"X-A: a\x1b", "a header holds a control byte"},
        {"X-A: a\rb", "a header holds a control byte"},
    };
    for (const auto& c : cases) {
        // The line is put after a good Host header, so a folded line has something to fold onto
        // and "host: b" becomes the second Host, found despite its small letters.
        const ParsedRequest parsed = parse_head("GET / HTTP/1.1\r\nHost: a\r\n" + c.line);
        EXPECT_EQ(parsed.outcome, Outcome::Malformed) << c.line;
        EXPECT_EQ(parsed.why, c.why) << c.line;
    }
}

TEST(HttpRoutes, PatternsCaptureOneSegmentOrTheRest) {
    // In a pattern * takes exactly one segment, even an empty one, but not a slash, so a/b does
    // not fit. ** takes all that is left, slashes included, but the slash before it must be there.
    const struct {
        const char* pattern;
        const char* path;
        // nullopt means the path does not match. An empty string is a match that captured nothing,
        // either because the pattern has no star or because the star met an empty segment.
        std::optional<std::string> capture;
    } cases[] = {
        {"/api/state", "/api/state", ""},
        {"/api/state", "/api/state/", std::nullopt},
        {"/api/cards/*/image", "/api/cards/alice/image", "alice"},
        {"/api/cards/*/image", "/api/cards//image", ""},
        {"/api/cards/*/image", "/api/cards/a/b/image", std::nullopt},
        {"/api/cards/*/image", "/api/cards/alice/images", std::nullopt},
        {"/api/cards/**", "/api/cards/a/b/image", "a/b/image"},
        {"/api/cards/**", "/api/cards/", ""},
        {"/api/cards/**", "/api/cards", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_path(c.pattern, c.path), c.capture) << c.pattern << " " << c.path;
    }
}

// A service with a route of each kind, its answers written to a string.
class HttpServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Fills in the body for errors that came without one, such as a missing route or a handler
        // that threw. The door's 403 keeps its own body, as the table of answers shows.
        service_.error_body = [](HttpResponse& res) {
            res.set_content(res.status == 404 ? "none" : "bad", "text/plain");
        };
        service_.door = [](const HttpRequest& req, HttpResponse& res) {
            if (req.header("Host") != "ok") {
                res.status = 403;
                res.set_content("door", "text/plain");
                // true means the door has written the answer itself and no route is tried; false
                // lets the request through.
                return true;
            }
            return false;
        };
        service_.routes.get("/cards/*/image", [](const HttpRequest& req, HttpResponse& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content("image of " + req.capture, "application/octet-stream");
        });
        service_.routes.get("/cards/**", [](const HttpRequest& req, HttpResponse& res) {
            res.set_content("card " + req.capture, "text/plain");
        });
        service_.routes.post("/cards/**", [](const HttpRequest& req, HttpResponse& res) {
            res.set_content("posted " + req.body, "text/plain");
        });
        // The exception has to be caught inside the service and become a 500; if it escaped
        // answer, it would end the test.
        service_.routes.get(
            "/boom", [](const HttpRequest&, HttpResponse&) { throw std::runtime_error("boom"); });
        service_.routes.get("/events", [this](const HttpRequest&, HttpResponse& res) {
            res.set_stream(
                "text/event-stream",
                [this]() -> std::optional<std::string> {
                    if (pieces_.empty()) {
                        // The empty optional is how a source says that its stream is over.
                        return std::nullopt;
                    }
                    std::string piece = pieces_.front();
                    // Each piece is removed as it is handed out, so the size of pieces_ tells a
                    // test how many were never asked for.
                    pieces_.erase(pieces_.begin());
                    return piece;
                },
                [this] { ++ended_; });
        });
    }

    // The request as the gate hands it on: its head read, its body apart.
    static HttpRequest read(const std::string& bytes) {
        // Splits at the first blank line: the head goes to parse_head without it, and the body
        // starts 4 bytes further on. The text must contain that blank line, as nothing here
        // handles its absence.
        const std::size_t end = bytes.find("\r\n\r\n");
        ParsedRequest parsed = parse_head(bytes.substr(0, end));
        EXPECT_EQ(parsed.outcome, Outcome::Ok) << bytes;
        parsed.request.body = bytes.substr(end + 4);
        return parsed.request;
    }

    // The answer's bytes, without the headers every answer carries.
    Exchanged answer(const std::string& bytes, bool closing = false, Lane lane = Lane::Reads) {
        // The sink only gathers, so it is emptied first; a test that calls this in a loop sees one
        // answer at a time.
        sink_.text.clear();
        HttpRequest request = read(bytes);
        const Exchanged done = service_.answer(request, lane, closing, sink_);
        for (const char* name :
             {"Content-Security-Policy: ", "X-Content-Type-Options: ", "X-Frame-Options: "}) {
            const std::size_t at = sink_.text.find(name);
            // Only a match before the blank line is a header; the same words in a body are left
            // alone.
            if (at != std::string::npos && at < sink_.text.find("\r\n\r\n")) {
                // Cuts from the name through the line's CRLF, hence the 2 added to the distance,
                // so that no empty line is left to end the head early.
                sink_.text.erase(at, sink_.text.find("\r\n", at) + 2 - at);
            }
        }
        return done;
    }

    HttpService service_;
    StringSink sink_;
    std::vector<std::string> pieces_;
    // Counts how often a stream's closing callback ran. It is not set back between requests, so
    // the tests expect running totals.
    int ended_ = 0;
};

TEST_F(HttpServiceTest, AnswersAreRoutedInOrderAndWrittenWithTheirHeadersByName) {
    const struct {
        std::string request;
        std::string answer;
    } cases[] = {
        {"GET /cards/al%69ce/image HTTP/1.1\r\nHost: ok\r\n\r\n",
         "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nContent-Length: 14\r\n"
         "Content-Type: application/octet-stream\r\nKeep-Alive: timeout=5, max=5\r\n\r\n"
         "image of alice"},
        {"GET /cards/a%2Fb/image HTTP/1.1\r\nHost: ok\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 14\r\n"
         "Content-Type: text/plain\r\n\r\ncard a/b/image"},
        {"HEAD /cards/x HTTP/1.1\r\nHost: ok\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nContent-Type: text/plain\r\n"
         "Keep-Alive: timeout=5, max=5\r\n\r\n"},
        // Asked for before the body came, by the gate: not again here.
        {"POST /cards/x HTTP/1.1\r\nHost: ok\r\nExpect: 100-continue\r\nContent-Length: 2\r\n"
         "\r\n{}",
         "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n"
         "Content-Type: text/plain\r\nKeep-Alive: timeout=5, max=5\r\n\r\nposted {}"},
        {"PUT /cards/x HTTP/1.1\r\nHost: ok\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nContent-Type: text/plain\r\n"
         "Keep-Alive: timeout=5, max=5\r\n\r\nnone"},
        {"GET /cards/x HTTP/1.1\r\nHost: evil\r\n\r\n",
         "HTTP/1.1 403 Forbidden\r\nContent-Length: 4\r\nContent-Type: text/plain\r\n"
         "Keep-Alive: timeout=5, max=5\r\n\r\ndoor"},
        {"GET /boom HTTP/1.1\r\nHost: ok\r\n\r\n",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\nContent-Type: text/plain\r\n"
         "Keep-Alive: timeout=5, max=5\r\n\r\nbad"},
    };
    for (const auto& c : cases) {
        const Exchanged done = answer(c.request);
        EXPECT_TRUE(done.answered) << c.request;
        // The whole text is compared, so the order of the headers, sorted by name, and the exact
        // Content-Length are part of what is tested.
        EXPECT_EQ(sink_.text, c.answer) << c.request;
    }
}

TEST_F(HttpServiceTest, TheConnectionStaysOpenOnlyWhenNeitherSideEndsIt) {
    const struct {
        std::string request;
        // The server's side of the decision: when set, the answer says close even to an HTTP/1.1
        // client that asked for nothing.
        bool closing;
        bool answered;
        bool keep_alive;
        // Looked for besides keep_alive because the client goes by the header and the gate by the
        // flag, and the two must agree.
        const char* says;  // in the answer's head
    } cases[] = {
        {"GET /cards/x HTTP/1.1\r\nHost: ok\r\n\r\n", false, true, true, "Keep-Alive: "},
        {"GET /cards/x HTTP/1.1\r\nHost: ok\r\nConnection: close\r\n\r\n", false, true, false,
         "Connection: close"},
        // "close" among the words of any Connection header, in any case, ends it.
        {"GET /cards/x HTTP/1.1\r\nHost: ok\r\nConnection: keep-alive, close\r\n\r\n", false, true,
         false, "Connection: close"},
        {"GET /cards/x HTTP/1.1\r\nHost: ok\r\nConnection: Close\r\n\r\n", false, true, false,
         "Connection: close"},
        {"GET /cards/x HTTP/1.1\r\nHost: ok\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n",
         false, true, false, "Connection: close"},
        {"GET /cards/x HTTP/1.1\r\nHost: ok\r\nConnection: closed\r\n\r\n", false, true, true,
         "Keep-Alive: "},
        {"GET /cards/x HTTP/1.0\r\nHost: ok\r\n\r\n", false, true, false, "Connection: close"},
        {"GET /cards/x HTTP/1.1\r\nHost: ok\r\n\r\n", true, true, false, "Connection: close"},
    };
    for (const auto& c : cases) {
        const Exchanged done = answer(c.request, c.closing);
        const std::string what = c.request.substr(0, 40);
        EXPECT_EQ(done.answered, c.answered) << what;
        EXPECT_EQ(done.keep_alive, c.keep_alive) << what;
        EXPECT_NE(sink_.text.find(c.says), std::string::npos) << what << sink_.text;
    }
}

TEST_F(HttpServiceTest, AStreamGoesOutInChunksUntilItsSourceEndsAndIsTidiedEitherWay) {
    // A chunk's size is written in hexadecimal: the 8 bytes of the idle comment give 8, and 300
    // bytes give 12c. A chunk of size 0 marks the end.
    pieces_ = {": idle\n\n", std::string(300, 'x')};
    const Exchanged done = answer("GET /events HTTP/1.1\r\nHost: ok\r\n\r\n", false, Lane::Streams);
    EXPECT_TRUE(done.answered);
    // The request did not ask for a close, yet a stream does not leave its connection open for
    // another request.
    EXPECT_FALSE(done.keep_alive);
    EXPECT_EQ(sink_.text,
              "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nKeep-Alive: timeout=5, "
              "max=5\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n: idle\n\n\r\n12c\r\n" +
                  std::string(300, 'x') + "\r\n0\r\n\r\n");
    // The closing callback has run once, though the source ended by itself.
    EXPECT_EQ(ended_, 1);

    // A client that goes away ends the stream at the next piece.
    class GoneAfterHead : public AnswerSink {
      public:
        // The count is raised after the comparison, so the first send, the head, succeeds and
        // every later one fails.
        bool send(std::string_view) override { return sent_++ == 0; }
        int sent_ = 0;
    } gone;
    pieces_ = {"a", "b", "c"};
    HttpRequest request = read("GET /events HTTP/1.1\r\nHost: ok\r\n\r\n");
    const Exchanged cut = service_.answer(request, Lane::Streams, false, gone);
    EXPECT_FALSE(cut.answered);
    // One send for the head and one for the first piece; after that failure nothing more is tried.
    EXPECT_EQ(gone.sent_, 2);
    // Only "a" was taken from the source, so "b" and "c" remain.
    EXPECT_EQ(pieces_.size(), 2U);
    // The total includes the stream that ended normally above, so the one cut off was tidied
    // exactly once as well.
    EXPECT_EQ(ended_, 2);
}

TEST_F(HttpServiceTest, AStreamOffTheStreamsLaneIsRefusedAndTidied) {
    pieces_ = {"a"};
    // A stream holds its worker for as long as it lasts, so neither lane meant for short requests
    // may run one.
    for (const Lane lane : {Lane::Reads, Lane::Changes}) {
        const Exchanged done = answer("GET /events HTTP/1.1\r\nHost: ok\r\n\r\n", false, lane);
        EXPECT_TRUE(done.answered);
        EXPECT_EQ(sink_.text.rfind("HTTP/1.1 500 ", 0), 0U) << sink_.text;
        // The 500 must be an ordinary answer, with no trace of the stream the handler had already
        // set up.
        EXPECT_EQ(sink_.text.find("Transfer-Encoding"), std::string::npos) << sink_.text;
    }
    EXPECT_EQ(pieces_.size(), 1U);  // nothing was streamed
    // The closing callback still runs, once for each of the two lanes, even though the source was
    // never asked for a piece.
    EXPECT_EQ(ended_, 2);
}

TEST_F(HttpServiceTest, EveryAnswerForbidsFramingAndSniffing) {
    std::vector<std::string> answers;
    // One request for each way an answer comes about: a route, no route, a handler that throws and
    // a refusal at the door.
    for (const char* request :
         {"GET /cards/x HTTP/1.1\r\nHost: ok\r\n\r\n", "GET /none HTTP/1.1\r\nHost: ok\r\n\r\n",
          "GET /boom HTTP/1.1\r\nHost: ok\r\n\r\n", "GET /events HTTP/1.1\r\nHost: evil\r\n\r\n"}) {
        sink_.text.clear();
        HttpRequest parsed = read(request);
        // Called directly, since the fixture's answer helper strips the very headers this test
        // looks for.
        service_.answer(parsed, Lane::Streams, false, sink_);
        answers.push_back(sink_.text);
    }
    pieces_ = {"a"};
    sink_.text.clear();
    HttpRequest stream = read("GET /events HTTP/1.1\r\nHost: ok\r\n\r\n");
    service_.answer(stream, Lane::Streams, false, sink_);
    answers.push_back(sink_.text);
    // The gate builds this answer without going through HttpService, so its headers have to be
    // checked separately.
    answers.push_back(refusal_response(413, "too large"));
    for (const std::string& text : answers) {
        // Keeps the CRLF of the last header, so that a search for a full line between two CRLFs
        // also finds a header standing last.
        const std::string head = text.substr(0, text.find("\r\n\r\n") + 2);
        EXPECT_NE(head.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos) << head;
        EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << head;
        const std::size_t csp = head.find("\r\nContent-Security-Policy: ");
        // An ASSERT, because the substr below would throw if the header had not been found.
        ASSERT_NE(csp, std::string::npos) << head;
        // The search starts 2 bytes on, past the CRLF that csp points at; otherwise it would find
        // that one again and the policy would be empty.
        const std::string policy = head.substr(csp, head.find("\r\n", csp + 2) - csp);
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
    }
}

}  // namespace
}  // namespace fee_bench::console
