// The hand-over from the bench to the event streams: in order, never blocking the publisher,
// a slow client told to resync instead of holding memory, and streams ended on close.
#include "tools/bench/console/event_hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fee_bench::console {
namespace {

using namespace std::chrono_literals;

// The events go out as server-sent event text, each an event line, a data line and a blank line.
// One call to next hands over everything that waits, joined in publishing order.
TEST(EventHub, AClientGetsEveryEventInOrder) {
    EventHub hub;
    const auto client = hub.subscribe();
    ASSERT_TRUE(client);
    hub.publish({"frame", "{\"seq\":1}"});
    hub.publish({"controller", "{}"});
    EXPECT_EQ(client->next(0ms),
              "event: frame\ndata: {\"seq\":1}\n\nevent: controller\ndata: {}\n\n");
    // With nothing queued, next waits out its time and gives a comment line, so a caller can tell
    // a quiet stream from an ended one, which gives no value.
    EXPECT_EQ(client->next(10ms), ": idle\n\n");
}

TEST(EventHub, ASlowClientIsToldToResyncAndTheOthersLoseNothing) {
    EventHub hub(4, 8);
    const auto slow = hub.subscribe();
    const auto quick = hub.subscribe();
    std::string quick_text;
    for (int i = 0; i < 10; ++i) {
        hub.publish({"frame", std::to_string(i)});
        // The quick client drains after each second event, so at most two wait for it, below the
        // queue limit of 4.
        if (i % 2 == 1) {
            quick_text += *quick->next(0ms);
        }
    }
    EXPECT_EQ(slow->next(0ms), "event: resync\ndata: {}\n\n");
    // All ten events count as lost, also those that were queued before the overflow: the resync
    // stands in for the whole backlog.
    EXPECT_EQ(slow->dropped(), 10U);
    hub.publish({"frame", "10"});
    EXPECT_EQ(slow->next(0ms), "event: frame\ndata: 10\n\n");  // and it carries on from there
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(quick_text.find("data: " + std::to_string(i) + "\n"), std::string::npos) << i;
    }
    EXPECT_EQ(quick->dropped(), 0U);
}

// Every change publishes the whole reader state: a stream that reads nothing must hold the
// newest of it, not one copy a change.
TEST(EventHub, AStreamThatDoesNotReadKeepsOnlyTheNewestSnapshotOfEachKind) {
    EventHub hub;
    const auto idle = hub.subscribe();
    const std::string state(std::size_t{100} * 1024, 'r');
    for (int i = 0; i < 1000; ++i) {
        hub.publish({"reader", state + std::to_string(i), true});
        hub.publish({"controller", std::to_string(i), true});
        if (i % 100 == 0) {
            hub.publish({"frame", std::to_string(i)});
        }
    }
    EXPECT_LT(idle->queued_bytes(), 2 * state.size());
    const std::string text = *idle->next(0ms);
    EXPECT_EQ(text.find("event: resync"), std::string::npos);
    EXPECT_EQ(text.find("event: reader"), text.rfind("event: reader"));
    EXPECT_NE(text.find("data: " + state + "999\n"), std::string::npos);
    EXPECT_NE(text.find("event: controller\ndata: 999\n"), std::string::npos);
    std::size_t at = 0;
    for (int i = 0; i < 1000; i += 100) {  // the frames, each one and in order
        at = text.find("event: frame\ndata: " + std::to_string(i) + "\n", at);
        ASSERT_NE(at, std::string::npos) << i;
    }
}

TEST(EventHub, AQueuePastItsBytesIsDroppedForAResync) {
    EventHub hub(512, 4, 1000);
    const auto slow = hub.subscribe();
    for (int i = 0; i < 4; ++i) {  // 321 bytes each: the fourth does not fit
        hub.publish({"frame", std::string(300, 'f')});
    }
    EXPECT_EQ(slow->queued_bytes(), 0U);
    EXPECT_EQ(slow->next(0ms), "event: resync\ndata: {}\n\n");
    EXPECT_EQ(slow->dropped(), 4U);
}

TEST(EventHub, AFullHubLetsGoOfStreamsWhoseClientsLeft) {
    EventHub hub(4, 2);
    bool left = false;
    const auto a = hub.subscribe([&left] { return left; });
    const auto b = hub.subscribe([] { return false; });
    EXPECT_FALSE(hub.subscribe());
    left = true;
    const auto c = hub.subscribe();
    ASSERT_TRUE(c);
    EXPECT_FALSE(a->next(0ms).has_value());  // its stream ends at once
    EXPECT_TRUE(b->next(0ms).has_value());
    EXPECT_FALSE(hub.subscribe());
}

TEST(EventHub, StreamsAreLimitedAndALeavingOneFreesItsPlace) {
    EventHub hub(4, 2);
    const auto a = hub.subscribe();
    const auto b = hub.subscribe();
    EXPECT_FALSE(hub.subscribe());
    hub.unsubscribe(a);
    EXPECT_EQ(hub.clients(), 1U);
    EXPECT_TRUE(hub.subscribe());
}

TEST(EventHub, CloseEndsAWaitingStreamAtOnceAndRefusesNewOnes) {
    EventHub hub;
    const auto client = hub.subscribe();
    // Starts with a value, so that an empty result can only have come from next.
    std::optional<std::string> got = "unset";
    std::thread reader([&] { got = client->next(10s); });
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    hub.close();
    // The join has to come before got is read, since the reader thread writes it.
    reader.join();
    EXPECT_FALSE(got.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(hub.subscribe());
}

}  // namespace
}  // namespace fee_bench::console
