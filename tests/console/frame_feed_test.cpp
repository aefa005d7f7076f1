// The console's frame log: rows numbered in the order the simulator logged them, handed out
// newest first from a given number on, the oldest let go beyond the limit; a request the
// simulator rejected keeps the simulator's reason beside the decoder's verdict.
#include "tools/bench/console/frame_feed.h"

#include <gtest/gtest.h>

namespace fee_bench::console {
namespace {

sim::LogEntry note(const std::string& text) {
    return {sim::Direction::Note, {}, text, {}};
}

TEST(FrameFeed, RowsComeNewestFirstFromANumberOnAndTheOldestGo) {
    FrameFeed feed(3);
    for (int i = 1; i <= 5; ++i) {
        std::string text = "n";
        text += std::to_string(i);
        ASSERT_EQ(feed.add(note(text)).size(), 1U);
    }
    const nlohmann::json rows = feed.since(0, 10);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0]["seq"], 5);
    EXPECT_EQ(rows[2]["seq"], 3);
    EXPECT_EQ(rows[2]["text"], "n3");
    EXPECT_EQ(feed.since(4, 10).size(), 1U);
    EXPECT_EQ(feed.since(0, 2).size(), 2U);
    EXPECT_EQ(feed.last_seq(), 5U);
}

TEST(FrameFeed, ARejectedRequestKeepsTheSimulatorsReason) {
    FrameFeed feed;
    // 0x36 to address 1 with a corrupted X check byte
    const sim::Bytes bad{0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x36, 0x00, 0x01, 0x00, 0x83};
    const auto rows = feed.add({sim::Direction::Rejected, bad, "bad X", {}});
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0]["direction"], "request");
    EXPECT_EQ(rows[0]["command"]["name"], "Pelmora_GetRcdTotalNum");
    EXPECT_EQ(rows[0]["verdict"], "bad X check byte");
    EXPECT_EQ(rows[0]["ok"], false);
    EXPECT_EQ(rows[0]["rejected"], "bad X");
    EXPECT_EQ(rows[0]["checks"]["x"]["found"], "0x01");
}

sim::LogEntry at_ms(sim::Direction direction, sim::Bytes bytes, int ms) {
    return {direction,
            std::move(bytes),
            {},
            std::chrono::system_clock::time_point(std::chrono::milliseconds(ms))};
}

// A record read answered 2.6 s late, as the next read's answer: the rows say what the host
// could not see.
TEST(FrameFeed, LateRepliesAndTheWaitTheHostGaveUpOn) {
    FrameFeed feed;
    const sim::Bytes index_1{0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x32,
                             0x03, 0x00, 0x00, 0x01, 0x01, 0x02, 0x83};
    const sim::Bytes index_2{0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x32,
                             0x03, 0x00, 0x00, 0x02, 0x02, 0x04, 0x83};
    // The reply to index 1: 00, the index, a status, 14 record bytes, a sum; X and S.
    sim::Bytes reply{0x96, 0x34, 0x55, 0x22, 0xFF, 0x01, 0x32, 0x13, 0x00, 0x00, 0x01, 0x01};
    reply.insert(reply.end(), 15, 0x00);
    reply.insert(reply.end(), {0x00, 0x00, 0x83});
    std::uint8_t x = 0;
    std::uint8_t s = 0;
    for (std::size_t i = 8; i < 27; ++i) {
        x = static_cast<std::uint8_t>(x ^ reply[i]);
        s = static_cast<std::uint8_t>(s + reply[i]);
    }
    reply[27] = x;
    reply[28] = s;
    ASSERT_EQ(feed.add(at_ms(sim::Direction::Request, index_1, 1000)).size(), 1U);
    const auto time = [](int ms) {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
    };
    EXPECT_TRUE(feed.expire(time(2999)).empty());
    const auto gone = feed.expire(time(3000));  // the host's 2 s are up
    ASSERT_EQ(gone.size(), 1U);
    EXPECT_EQ(gone[0]["kind"], "no-reply");
    EXPECT_EQ(gone[0]["verdict"], "no reply \u2014 the host gave up at 2000 ms");
    EXPECT_EQ(gone[0]["at_us"], 3'000'000);
    EXPECT_EQ(gone[0]["command"]["name"], "Pelmora_GetRcdByIndex");
    ASSERT_EQ(feed.add(at_ms(sim::Direction::Request, index_2, 3001)).size(), 1U);
    const auto late = feed.add(at_ms(sim::Direction::Reply, reply, 3600));
    ASSERT_EQ(late.size(), 1U);
    EXPECT_EQ(late[0]["ok"], true);  // every check the host makes passes
    EXPECT_EQ(late[0]["late"], true);
    EXPECT_EQ(late[0]["answers_earlier"], true);
    EXPECT_EQ(late[0]["answered_index"], 1);
    EXPECT_EQ(late[0]["reply_ms"], 2600.0);
    EXPECT_EQ(late[0]["warnings"], nlohmann::json({"late: the host gave up at 2000 ms",
                                                   "answers an earlier request (index 1)"}));
}

}  // namespace
}  // namespace fee_bench::console
