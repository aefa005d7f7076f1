// The equipment's sockets, the same on every target: wakes, bytes both ways, a peer's close.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "netio/connect_stream.h"
#include "netio/listen_stream.h"
#include "netio/loopback_pair.h"
#include "netio/poll.h"
#include "netio/socket.h"
#include "netio/stream_socket.h"
#include "netio/wake_pair.h"

namespace {

using namespace std::chrono_literals;

// Long enough never to end a wait that should succeed; a failing wait shows as a 0 result.
constexpr int kPatientMs = 10000;

// Returns the poll's own count, 1 when the socket has an event and 0 when the time runs out. A
// timeout of 0 looks without waiting, -1 waits for ever. revents is filled in either way.
int poll_one(netio::Socket socket, short events, int timeout_ms, short& revents) {
    std::array<netio::PollEntry, 1> entries{};
    entries[0].fd = socket;
    entries[0].events = events;
    const int ready = netio::poll(entries, timeout_ms);
    revents = entries[0].revents;
    return ready;
}

// Each byte follows from its index, so a lost, repeated or shifted stretch shows in a comparison.
// i * 7 alone would repeat every 256 bytes; i / 251 breaks that: with seed 3, index 0 gives 3 and
// index 256 gives 3 + 1792 + 1 = 1796, which is 4 in a byte.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

// Goes on from where a short send stopped. It wants a blocking socket: on a non-blocking one a
// full buffer would count as failure.
bool send_all(netio::Socket socket, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::ptrdiff_t n = netio::send_some(socket, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Stops early at the peer's close or an error and cuts the result to what arrived, so a broken
// stream shows as a shorter vector in the caller's comparison, not as trailing zeros.
std::vector<std::uint8_t> receive_exactly(netio::Socket socket, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::size_t done = 0;
    while (done < size) {
        const std::ptrdiff_t n = netio::receive_some(socket, bytes.data() + done, size - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

TEST(WakePair, AnotherThreadWakesAPollThatWouldWaitForEver) {
    netio::WakePair pair;
    short revents = 0;
    ASSERT_EQ(poll_one(pair.readable(), POLLIN, 0, revents), 0) << "awake before any wake";

    std::thread waker([&pair] {
        std::this_thread::sleep_for(50ms);
        pair.wake();
        pair.wake();  // a second wake before the drain adds nothing to wait for
    });
    // The clock starts after the waker does, so part of its 50 ms may already be gone; the check
    // below therefore asks for 40 ms.
    const auto begun = std::chrono::steady_clock::now();
    const int ready = poll_one(pair.readable(), POLLIN, -1, revents);
    const auto waited = std::chrono::steady_clock::now() - begun;
    waker.join();
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(revents & POLLIN);
    EXPECT_GE(waited, 40ms) << "the poll did not wait for the wake";

    // One drain has to take both wakes, or the next poll would still find the socket readable.
    pair.drain();
    EXPECT_EQ(poll_one(pair.readable(), POLLIN, 0, revents), 0) << "still awake after a drain";
    pair.wake();
    EXPECT_EQ(poll_one(pair.readable(), POLLIN, kPatientMs, revents), 1) << "no second wake";
}

TEST(LoopbackPair, BytesGoBothWaysIntactThroughShortSendsAndReceives) {
    auto [a, b] = netio::loopback_pair();
    // More than one socket buffer holds, so sends and receives come short and must go on.
    const std::vector<std::uint8_t> forth = pattern(1 << 20, 3);
    const std::vector<std::uint8_t> back = pattern(1 << 20, 101);
    bool forth_sent = false;
    bool back_sent = false;
    // What goes into a comes out at b. The thread gets the raw sockets, while a and b keep owning
    // them until after the join.
    std::thread sender([&, to_b = a.get(), to_a = b.get()] {
        forth_sent = send_all(to_b, forth);
        back_sent = send_all(to_a, back);
    });
    // Reads in the sender's order. Asking for back first would leave both threads stuck: the
    // sender in forth with full buffers, this one waiting for bytes not yet sent.
    const std::vector<std::uint8_t> at_b = receive_exactly(b.get(), forth.size());
    const std::vector<std::uint8_t> at_a = receive_exactly(a.get(), back.size());
    // The two flags are plain bools, so they may be read only after the join.
    sender.join();
    EXPECT_TRUE(forth_sent);
    EXPECT_TRUE(back_sent);
    EXPECT_EQ(at_b, forth);
    EXPECT_EQ(at_a, back);
}

TEST(LoopbackPair, NonBlockingReceiveWithNothingThereWouldBlock) {
    auto [a, b] = netio::loopback_pair();
    ASSERT_TRUE(netio::set_nonblocking(a.get(), true));
    std::array<std::uint8_t, 16> buffer{};
    EXPECT_EQ(netio::receive_some(a.get(), buffer.data(), buffer.size()), -1);
    // The error is read straight after the failed receive, before another socket call can replace
    // it.
    EXPECT_TRUE(netio::would_block(netio::last_error())) << netio::error_text(netio::last_error());

    const std::uint8_t byte = 0x5A;
    ASSERT_EQ(netio::send_some(b.get(), &byte, 1), 1);
    short revents = 0;
    // The socket is still non-blocking, so the poll does the waiting for the byte to arrive.
    ASSERT_EQ(poll_one(a.get(), POLLIN, kPatientMs, revents), 1);
    ASSERT_EQ(netio::receive_some(a.get(), buffer.data(), buffer.size()), 1);
    EXPECT_EQ(buffer[0], byte);
}

TEST(LoopbackPair, PollReportsThePeersCloseAndSendingOnFailsQuietly) {
    auto [a, b] = netio::loopback_pair();
    b.reset();
    short revents = 0;
    ASSERT_EQ(poll_one(a.get(), POLLIN, kPatientMs, revents), 1);
    EXPECT_TRUE(revents & (POLLIN | POLLHUP)) << revents;
    std::array<std::uint8_t, 16> buffer{};
    EXPECT_EQ(netio::receive_some(a.get(), buffer.data(), buffer.size()), 0);

    // The peer's reset comes after the first send; the ones after it fail with an error where
    // an unguarded send would end the process with SIGPIPE.
    const std::uint8_t byte = 1;
    // Starts at 0 so that the loop is entered, and the first failed send ends it. Up to 100 sends
    // a millisecond apart give the reset time to arrive.
    std::ptrdiff_t n = 0;
    for (int i = 0; i < 100 && n >= 0; ++i) {
        n = netio::send_some(a.get(), &byte, 1);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(netio::error_text(netio::last_error()).empty());
}

// A listener on a free port says where it listens, and a client reaches it there.
TEST(StreamListener, SaysItsAddressAndIsReachedThere) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        // Port 0 lets the system choose a free port, which local_address then reads back.
        netio::StreamListener listener = netio::listen_stream(host, 0, 4);
        if (!listener.socket && std::string(host) == "::1") {
            continue;  // a system without IPv6 on loopback
        }
        ASSERT_TRUE(listener.socket) << netio::error_text(listener.error) << listener.unresolved;
        const netio::LocalAddress bound = netio::local_address(listener.socket.get());
        EXPECT_EQ(bound.host, host);
        EXPECT_EQ(bound.v6, bound.host == "::1");
        EXPECT_TRUE(bound.loopback);
        ASSERT_GT(bound.port, 0);
        EXPECT_EQ(netio::local_port(listener.socket.get()), bound.port);

        // Connects before anything accepts: the system completes the connection in the listener's
        // queue, so one thread can play both sides.
        const netio::StreamConnection client = netio::connect_stream(host, bound.port, kPatientMs);
        ASSERT_TRUE(client.socket);
        EXPECT_TRUE(netio::wait_writable(client.socket.get(), kPatientMs));
        short revents = 0;
        ASSERT_EQ(poll_one(listener.socket.get(), POLLIN, kPatientMs, revents), 1);
        EXPECT_TRUE(netio::accept_stream(listener.socket.get()));
    }
}

// Bytes waiting are no close, and the check takes none of them; the peer's close is.
TEST(LoopbackPair, PeerClosedOnlyOnceThePeerHasClosed) {
    auto [a, b] = netio::loopback_pair();
    EXPECT_FALSE(netio::peer_closed(a.get()));
    ASSERT_TRUE(send_all(b.get(), {7}));
    short revents = 0;
    // Waits until the byte is there; otherwise the next check might look at an empty socket and
    // prove nothing.
    ASSERT_EQ(poll_one(a.get(), POLLIN, kPatientMs, revents), 1);
    EXPECT_FALSE(netio::peer_closed(a.get()));
    std::array<std::uint8_t, 4> buffer{};
    ASSERT_EQ(netio::receive_some(a.get(), buffer.data(), buffer.size()), 1);
    EXPECT_EQ(buffer[0], 7);
    b.reset();
    ASSERT_EQ(poll_one(a.get(), POLLIN, kPatientMs, revents), 1);
    EXPECT_TRUE(netio::peer_closed(a.get()));
}

TEST(UniqueSocket, ResetClosesAndReleaseHandsOver) {
    auto [a, b] = netio::loopback_pair();
    netio::UniqueSocket moved(std::move(a));
    ASSERT_TRUE(moved);
    const netio::Socket raw = moved.release();
    EXPECT_FALSE(moved);
    // Ownership passes from moved through raw to owner, so one object alone closes the socket.
    netio::UniqueSocket owner(raw);
    owner.reset();  // closes: the peer sees the end of the stream
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(netio::receive_some(b.get(), buffer.data(), buffer.size()), 0);
}

}  // namespace
