// What the console reads of a request before a worker takes it: whole or not yet, its lane,
// and the bodies refused unread.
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
    // request_bytes covers head and body and stays 0 until both are whole: in the row with 45, the
    // head takes 41 bytes and the body 4. The lane depends on method and path, not on the query:
    // GET on /api/events is a stream, POST on it a change. It is already known while the body is
    // still missing.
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
        EXPECT_EQ(scan.request_bytes, c.request_bytes) << c.bytes;
        EXPECT_EQ(scan.lane, c.lane) << c.bytes;
    }
}

TEST(RequestHead, ChunkedLongAndMalformedBodiesAreRefusedBeforeTheyArrive) {
    // No row with a bad length carries any body, so the refusal rests on the head alone.
    // Transfer-Encoding is refused even beside a usable Content-Length. The twenty nines do not
    // fit in 64 bits and give 400 as unreadable, not 413 as too long. Two lengths that differ are
    // refused because the end of the body would be ambiguous.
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
        {"GET /" + std::string(kHead, 'a'), 431},
        {"GET / HTTP/1.1\r\nX: " + std::string(kHead, 'a') + "\r\n\r\n", 431},
    };
    // The 431 row without a line end shows that a head past the limit is refused at once, instead
    // of waiting for more bytes.
    for (const auto& c : cases) {
        const HeadScan scan = scan_head(c.bytes, kHead, kBody);
        EXPECT_EQ(scan.outcome, HeadScan::Outcome::Refused) << c.bytes.substr(0, 80);
        EXPECT_EQ(scan.status, c.status) << c.bytes.substr(0, 80);
    }
    // At the limit is still taken.
    const std::string at_limit =
        "POST /p HTTP/1.1\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'x');
    // The head limit is counted apart from the body limit, and exactly 64 body bytes pass.
    EXPECT_EQ(scan_head(at_limit, kHead, kBody).outcome, HeadScan::Outcome::Ready);
}

}  // namespace
}  // namespace fee_bench::console
