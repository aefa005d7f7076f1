// The console's frame log: rows numbered in the order the simulator logged them, handed out
// newest first from a given number on, the oldest let go beyond the limit; a request the
// simulator rejected keeps the simulator's reason beside the decoder's verdict.
#include "tools/bench/console/frame_feed.h"

#include <gtest/gtest.h>

namespace bench {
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

}  // namespace
}  // namespace bench
