// The frame log a simulator keeps in memory: bounded, however long it serves, while its observer
// still sees every entry.
#include <gtest/gtest.h>

#include <string>

#include "sim/controller/session_log.h"

namespace {

TEST(SessionLog, KeepsTheLatestEntriesAndHandsOnEveryOne) {
    std::size_t seen = 0;
    sim::SessionLog log([&seen](const sim::LogEntry&) { ++seen; });
    constexpr std::size_t kMore = 10;
    for (std::size_t i = 0; i < sim::SessionLog::kCapacity + kMore; ++i) {
        log.record({sim::Direction::Note, {}, std::to_string(i)});
    }
    EXPECT_EQ(seen, sim::SessionLog::kCapacity + kMore);
    ASSERT_EQ(log.entries().size(), sim::SessionLog::kCapacity);
    EXPECT_EQ(log.entries().front().text, std::to_string(kMore));
    EXPECT_EQ(log.entries().back().text, std::to_string(sim::SessionLog::kCapacity + kMore - 1));
    log.record({sim::Direction::Request, {0x96, 0x34}, {}});
    EXPECT_EQ(log.last_frame(sim::Direction::Request), (sim::Bytes{0x96, 0x34}));
    EXPECT_EQ(log.entries().size(), sim::SessionLog::kCapacity);
}

}  // namespace
