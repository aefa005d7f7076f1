// What the console reads of a request before a worker takes it: whole or not yet, its lane as
// its one reading of the head has it, and the heads and bodies refused unread.
#include "tools/bench/console/request_head.h"

#include <gtest/gtest.h>

#include <string>

namespace fee_bench::console {
namespace {

// Small limits keep the rows short; the rows below are sized against them, such as a length of 65
// for one byte too many.
constexpr std::size_t kHead = 1024;
constexpr std::size_t kBody = 64;

TEST(RequestHead, ARequestIsReadyOnlyWithItsWholeBodyAndGoesToItsLane) {
    const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): in the order rows read
        std::string bytes;
        HeadScan::Outcome outcome;
        std::size_t request_bytes;
        Lane lane;
    } cases[] = {
        {"GET /api/state HTTP/1.1\r\nHost: a\r\n", HeadScan::Outcome::NeedMore, 0, Lane::Reads},
        {"GET /api/state HTTP/1.1\r\nHost: a\r\n\r\n", HeadScan::Outcome::Ready, 36, Lane::Reads},
        {"GET /api/events HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 28, Lane::Streams},
        {"GET /api/events?x=1 HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 32, Lane::Streams},
        {"POST /api/events HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 29, Lane::Changes},
        // The stream however its path is written, as the handlers will read it.
        {"GET  /api/events HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 29, Lane::Streams},
        {"GET /api/%65vents HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 30, Lane::Streams},
        {"GET /api/events#x HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 30, Lane::Streams},
        {"GET /api/events  HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 29, Lane::Streams},
        {"HEAD /api/events HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 29, Lane::Streams},
        {"GET /api/events/ HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 29, Lane::Reads},
        {"POST /p HTTP/1.1\r\nContent-Length: 4\r\n\r\n{}", HeadScan::Outcome::NeedMore, 0,
         Lane::Changes},
        {"POST /p HTTP/1.1\r\ncontent-length:  4 \r\n\r\n{}{}", HeadScan::Outcome::Ready, 45,
         Lane::Changes},
        // A second request behind the first is left for later.
        {"GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n", HeadScan::Outcome::Ready, 18, Lane::Reads},
    };
    for (const auto& c : cases) {
        const HeadScan scan = scan_head(c.bytes, kHead, kBody);
        EXPECT_EQ(scan.outcome, c.outcome) << c.bytes;
        if (c.outcome == HeadScan::Outcome::Ready) {
            EXPECT_EQ(scan.request_bytes, c.request_bytes) << c.bytes;
            EXPECT_EQ(scan.lane, c.lane) << c.bytes;
        }
    }
    // What went to the lane is what the handlers get: the head as it was read.
    const HeadScan scan =
        scan_head("GET /api/%65vents?after=1 HTTP/1.1\r\nHost: h\r\n\r\n", kHead, kBody);
    EXPECT_EQ(scan.request.path, "/api/events");
    EXPECT_EQ(scan.request.param("after"), "1");
    EXPECT_EQ(scan.request.header("host"), "h");
}

TEST(RequestHead, ABodyIsAwaitedAfterItsHeadIsReadAndAskedForWhenTheClientWaitsToBeAsked) {
    const struct {
        std::string bytes;
        bool wants_continue;
    } cases[] = {
        {"POST /p HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n", true},
        {"POST /p HTTP/1.1\r\nexpect: 100-Continue\r\nContent-Length: 4\r\n\r\n{", true},
        {"POST /p HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n", false},
        {"POST /p HTTP/1.1\r\nContent-Length: 4\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        const HeadScan scan = scan_head(c.bytes, kHead, kBody);
        EXPECT_EQ(scan.outcome, HeadScan::Outcome::NeedMore) << c.bytes;
        EXPECT_EQ(scan.head_bytes, c.bytes.find("\r\n\r\n") + 4) << c.bytes;
        EXPECT_EQ(scan.request_bytes, scan.head_bytes + 4) << c.bytes;
        EXPECT_EQ(scan.wants_continue, c.wants_continue) << c.bytes;
    }
}

TEST(RequestHead, ChunkedLongAndMalformedRequestsAreRefusedBeforeTheyArrive) {
    const struct {
        std::string bytes;
        int status;
    } cases[] = {
        {"POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"POST /p HTTP/1.1\r\ntransfer-encoding: gzip, chunked\r\n\r\n", 411},
        {"POST /p HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"POST /p HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413},
        {"POST /p HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
        {"POST /p HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST /p HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"POST /p HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
        {"POST /p HTTP/1.1\r\nTransfer-Encoding:\r\n\r\n", 411},
        {"GET /" + std::string(kHead, 'a'), 431},
        {"GET / HTTP/1.1\r\nX: " + std::string(kHead, 'a') + "\r\n\r\n", 431},
        // Heads that readers could take for another request than this one.
        {"POST /p HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n", 400},
        {"POST /p HTTP/1.1\r\nContent-Length\t: 4\r\n\r\n{}{}", 400},
        {"GET / HTTP/1.1\r\nX-A: 1\r\n folded: on\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX-A: 1\r\n\tfolded\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", 400},
        {std::string("GET / HTTP/1.1\r\nHost: a\0b\r\n\r\n", 29), 400},
        {"GET / HTTP/1.1\r\nX-A: a\x01b\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX-A: a\x7f\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX-A: a\rContent-Length: 4\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX-A: a\nContent-Length: 4\r\n\r\n", 400},
        // Request lines that do not read as one, and one too long.
        {"GARBAGE\r\n\r\n", 400},
        {"GET /a b HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        const HeadScan scan = scan_head(c.bytes, kHead, kBody);
        EXPECT_EQ(scan.outcome, HeadScan::Outcome::Refused) << c.bytes.substr(0, 80);
        EXPECT_EQ(scan.status, c.status) << c.bytes.substr(0, 80);
    }
    const std::string long_line = "GET /" + std::string(kMaxRequestLine, 'a') + " HTTP/1.1\r\n\r\n";
    EXPECT_EQ(scan_head(long_line, 2 * kMaxRequestLine, kBody).status, 414);
    // A tab in a value, and a byte beyond ASCII, are a value's own.
    for (const char* fine :
         {"GET / HTTP/1.1\r\nX-A: a\tb\r\n\r\n", "GET / HTTP/1.1\r\nX-A: caf\xc3\xa9\r\n\r\n"}) {
        EXPECT_EQ(scan_head(fine, kHead, kBody).outcome, HeadScan::Outcome::Ready) << fine;
    }
    // At the limit is still taken.
    const std::string at_limit =
        "POST /p HTTP/1.1\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'x');
    EXPECT_EQ(scan_head(at_limit, kHead, kBody).outcome, HeadScan::Outcome::Ready);
}

}  // namespace
}  // namespace fee_bench::console
