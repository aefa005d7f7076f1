// The gate over real loopback connections: a request handed on only once it is whole, an
// answer's rest sent on after a worker gave the connection back, refusals answered from the
// gate itself; and a port that is taken refused to a second console.
#include "tools/bench/console/connection_gate.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "netio/poll.h"
#include "netio/socket_api.h"
#include "tools/bench/console/listen_socket.h"

namespace fee_bench::console {
namespace {

using namespace std::chrono_literals;

// The refusal test passes this limit by a single byte, declaring a Content-Length of 65, while the
// two-byte bodies of the other tests fit well within it.
constexpr std::size_t kMaxBody = 64;

// A failed connect is noted with EXPECT, because ASSERT can only be used in a function that
// returns void. The socket is returned even then, and the test fails again in its later steps.
netio::UniqueSocket connect_to(int port) {
    netio::UniqueSocket client(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    return client;
}

// An ASSERT that fails here leaves only this helper, not the test that called it. The whole text
// has to go out in one send; the longest is the refusal table's, a little over kMaxRequestLine.
void send_text(const netio::UniqueSocket& client, const std::string& text) {
    ASSERT_EQ(netio::send_some(client.get(), text.data(), text.size()),
              static_cast<std::ptrdiff_t>(text.size()));
}

// Everything the client receives until the gate closes its side (blocking reads).
std::string read_to_end(const netio::UniqueSocket& client) {
    std::string text;
    char piece[512];
    for (;;) {
        const std::ptrdiff_t n = netio::receive_some(client.get(), piece, sizeof piece);
        // A close (0) and an error (negative) end the text alike, so a connection cut early shows
        // up as a short text in the caller's comparison. Nothing limits the wait: the gate has to
        // close for this to return.
        if (n <= 0) {
            return text;
        }
        text.append(piece, static_cast<std::size_t>(n));
    }
}

// The gate on a port of its own, with a Ready that records what it is handed.
class GateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // the port really taken comes back in the ListenSocket.
        const ListenSocket socket = listen_on("127.0.0.1", 0);
        port_ = socket.port;
        gate_ = std::make_unique<ConnectionGate>(
            socket.fd, kMaxBody,
            [this](Connection& connection, Lane lane) { return take(connection, lane); });
        gate_->start();
    }
    // Members are destroyed in reverse order, so mutex_, ready_ and handed_ would go before gate_.
    // The callback uses them, which is why the gate is stopped here, while they all still exist.
    void TearDown() override { gate_->stop(); }

    // The Ready the gate calls. On false the connection has not been moved from and stays with the
    // gate, which then has to answer it itself; on true it belongs to the test.
    bool take(Connection& connection, Lane lane) {
        std::lock_guard lock(mutex_);
        if (!accept_) {
            return false;
        }
        handed_ = std::move(connection);
        lane_ = lane;
        ready_.notify_all();
        return true;
    }

    std::optional<Connection> wait_handed() {
        std::unique_lock lock(mutex_);
        // The predicate is checked before waiting, so a request handed on earlier is not missed.
        // After 10 s without one the result is empty, and the caller's ASSERT reports it.
        ready_.wait_for(lock, 10s, [this] { return handed_.has_value(); });
        std::optional<Connection> connection = std::move(handed_);
        // A moved-from optional still holds a value. Without the reset the next wait would return
        // at once with an emptied connection.
        handed_.reset();
        return connection;
    }

    int port_ = 0;
    std::unique_ptr<ConnectionGate> gate_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<Connection> handed_;
    Lane lane_ = Lane::Streams;
    // Read by take under mutex_, so a test that changes it must hold the mutex too.
    bool accept_ = true;
};

TEST_F(GateTest, ARequestIsHandedOnWholeAndTheAnswersRestIsSentAfterIt) {
    const netio::UniqueSocket client = connect_to(port_);
    const std::string head = "POST /api/reader/plug HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string rest = "Content-Length: 2\r\n\r\n{}";
    // This part ends after the Host line, without the blank line that closes a head, so the gate
    // cannot yet know whether a body follows.
    send_text(client, head);
    std::this_thread::sleep_for(100ms);  // a pause in the middle of the head: nothing goes on
    {
        std::lock_guard lock(mutex_);
        EXPECT_FALSE(handed_.has_value());
    }
    send_text(client, rest);
    std::optional<Connection> connection = wait_handed();
    ASSERT_TRUE(connection.has_value());
    EXPECT_EQ(connection->bytes, head + rest);
    // The count covers the head and its two body bytes, which is where a further request on the
    // same connection would begin.
    EXPECT_EQ(connection->request_bytes, head.size() + rest.size());
    // lane_ starts as Streams, so Changes can only have come from the gate's own sorting of the
    // POST.
    EXPECT_EQ(lane_, Lane::Changes);

    // A worker's answer that the client has not taken yet, given back to the gate to send on.
    const std::string answer(std::size_t{100} * 1024, 'a');
    // The test plays the worker here: the request is done with, so its bytes are taken out before
    // the connection goes back with only an answer to send.
    connection->bytes.clear();
    connection->out = answer;
    // read_to_end returns only when the connection is closed, so without this the comparison below
    // would never be reached.
    connection->close_after = true;
    gate_->give_back(std::move(*connection));
    EXPECT_EQ(read_to_end(client), answer);
}

TEST_F(GateTest, AClientThatWaitsToBeAskedForItsBodyIsAskedOnceItsHeadIsRead) {
    const netio::UniqueSocket client = connect_to(port_);
    const std::string head =
        "POST /api/reader/plug HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
        "Content-Length: 2\r\n\r\n";
    send_text(client, head);
    // Before the body: the gate asks for it, as the client waits to be asked.
    constexpr std::string_view kAsked = "HTTP/1.1 100 Continue\r\n\r\n";
    std::string seen;
    char piece[64];
    // The 25 bytes may arrive in several pieces, so they are gathered until enough are there. The
    // poll before each read turns a missing answer into a failure after 5 s instead of a hang.
    while (seen.size() < kAsked.size()) {
        std::array<netio::PollEntry, 1> entry{};
        entry[0].fd = client.get();
        entry[0].events = POLLIN;
        ASSERT_EQ(netio::poll(entry, 5000), 1) << "not asked for the body";
        const std::ptrdiff_t n = netio::receive_some(client.get(), piece, sizeof piece);
        ASSERT_GT(n, 0);
        seen.append(piece, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(seen, kAsked);
    send_text(client, "{}");
    std::optional<Connection> connection = wait_handed();
    ASSERT_TRUE(connection.has_value());
    EXPECT_EQ(connection->request.method, "POST");
    EXPECT_EQ(connection->request.path, "/api/reader/plug");
    EXPECT_EQ(connection->request.body, "{}");
    // The interim answer has already been sent in full; anything left in out would go to the
    // client ahead of the worker's real answer.
    EXPECT_TRUE(connection->out.empty());
    // The connection was moved out of the gate and is not given back, so closing it falls to the
    // test.
    close_connection(*connection);
}

TEST_F(GateTest, WhatTheGateRefusesIsAnsweredFromItAndClosed) {
    // No row sends a body, so 411 and 413 are decided from the head alone. The 503 row is well
    // formed and is refused only because take says no.
    const struct {
        const char* request;
        bool accepted;
        const char* status_line;
        const char* message;
    } cases[] = {
        {"POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", true,
         "HTTP/1.1 411 Length Required", "{\"error\":"},
        {"POST /p HTTP/1.1\r\nContent-Length: 65\r\n\r\n", true, "HTTP/1.1 413 Payload Too Large",
         "{\"error\":"},
        {"GET / HTTP/1.1\r\n\r\n", false, "HTTP/1.1 503 Service Unavailable",
         "the console is busy, try again"},
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", true, "HTTP/1.1 400 Bad Request",
         "two Host headers"},
        {"GET /%s HTTP/1.1\r\n\r\n", true, "HTTP/1.1 414 URI Too Long", "request line"},
    };
    for (const auto& c : cases) {
        {
            // The gate may call take from another thread, so the flag is changed under the lock,
            // and before the client connects.
            std::lock_guard lock(mutex_);
            accept_ = c.accepted;
        }
        const netio::UniqueSocket client = connect_to(port_);
        std::string request = c.request;
        if (const std::size_t fill = request.find("%s"); fill != std::string::npos) {
            // The path alone fills kMaxRequestLine; "GET /" and " HTTP/1.1" add 14 bytes and take
            // the line over the limit.
            request.replace(fill, 2, std::string(kMaxRequestLine, 'a'));
        }
        send_text(client, request);
        const std::string answer = read_to_end(client);
        // rfind with position 0 can match only at the very start, so this asks whether the answer
        // begins with the status line.
        EXPECT_EQ(answer.rfind(c.status_line, 0), 0U) << c.request << answer;
        EXPECT_NE(answer.find(c.message), std::string::npos) << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
        std::lock_guard lock(mutex_);
        EXPECT_FALSE(handed_.has_value()) << c.request;
    }
}

TEST(ListenSocket, APortSomeoneListensOnIsRefusedAsInUse) {
    const ListenSocket first = listen_on("127.0.0.1", 0);
    // ListenSocket carries a bare descriptor, so this owner closes it at the end. It must live
    // through the second listen_on, or the port would be free again.
    const netio::UniqueSocket held(first.fd);
    ASSERT_GT(first.port, 0);
    try {
        const ListenSocket second = listen_on("127.0.0.1", first.port);
        // Reached only if the second listen wrongly succeeds; the descriptor is closed before FAIL
        // leaves the test.
        netio::close_socket(second.fd);
        FAIL() << "a second socket listens on port " << first.port;
    } catch (const PortInUse& e) {
        EXPECT_EQ(std::string(e.what()), "port " + std::to_string(first.port) + " is in use");
    }
}

}  // namespace
}  // namespace fee_bench::console
