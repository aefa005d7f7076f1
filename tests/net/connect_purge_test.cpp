// A mapped port's connect, against servers made here on loopback: one whose queue stays full
// past Linux's first SYN retry, and one that hands a held reply to the connection before it
// answers the request.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "controller/ventrix.h"
#include "tests/support/message_capture.h"
#include "tests/support/trace_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The simulator's counters reply for address 1, and its reply to a record request: a late
// reply to an earlier call.
const Bytes kCounters = {0x96, 0x34, 0x55, 0x22, 0xFF, 0x01, 0x36, 0x0B, 0x00, 0x00, 0x05,
                         0x00, 0x00, 0x0B, 0xB8, 0x00, 0x00, 0x00, 0x00, 0xB6, 0x7E, 0x83};
const Bytes kLateRecord = {0x96, 0x34, 0x55, 0x22, 0xFF, 0x01, 0x32, 0x13, 0x00, 0x00,
                           0x01, 0x00, 0xFD, 0x24, 0x89, 0xB1, 0x18, 0x03, 0x01, 0x08,
                           0x07, 0x0D, 0x03, 0xB6, 0x02, 0x01, 0x4F, 0x01, 0xA0, 0x83};
constexpr std::size_t kCountersRequest = 11;

class Listener {
  public:
    explicit Listener(int backlog) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a = loopback(0);
        socklen_t n = sizeof a;
        ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              listen(fd_, backlog) == 0 &&
              getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0;
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool ok() const { return ok_; }
    std::string url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    // The next connection, or -1 after timeout_ms.
    int accept_one(int timeout_ms) const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, timeout_ms) == 1 ? accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }

    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        return a;
    }

  private:
    int fd_;
    int port_ = 0;
    bool ok_ = false;
};

// Reads until the byte last arrived or the connection ended, within 3 s; returns how many
// bytes came.
std::size_t read_through(int fd, std::uint8_t last) {
    std::size_t got = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        std::uint8_t byte = 0;
        if (poll(&p, 1, 3000) != 1 || recv(fd, &byte, 1, 0) != 1) {
            return got;
        }
        ++got;
        if (byte == last) {
            return got;
        }
    }
}

// Reads until count bytes arrived or the connection ended, within 3 s.
std::size_t read_bytes(int fd, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        pollfd p{fd, POLLIN, 0};
        std::uint8_t buffer[64];
        const ssize_t n = poll(&p, 1, 3000) == 1 ? recv(fd, buffer, sizeof buffer, 0) : 0;
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void send_bytes(int fd, const Bytes& bytes) {
    [[maybe_unused]] const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

class ConnectPurge : public ::testing::Test {
  protected:
    void map(const std::string& url) {
        const std::string value = "COM7=" + url;
        test_support::set_variable("VENTRIX_PORTS", &value);
    }
    void TearDown() override { test_support::set_variable("VENTRIX_PORTS", nullptr); }

    int total(unsigned& first) {
        unsigned second = 0;
        unsigned third = 0;
        return Pelmora_GetRcdTotalNum(7, 1, &first, &second, &third);
    }

    test_support::MessageCapture messages_;
    test_support::TraceFile trace_{"VENTRIX_TRACE"};
};

// A SYN the server drops is sent again by the system: Windows first 3 s after it; Linux 1 s and
// 3 s after it, or each second for the first four with tcp_syn_linear_timeouts (kernels since
// 6.x). A queue kept full for 2.5 s drops every SYN before the one at 3 s, the one Windows
// sends first; the time is the systems' retry schedule, so the queue is freed after a fixed
// while.
TEST_F(ConnectPurge, AConnectMadeAtTheThreeSecondSynRetryOpensThePort) {
    const Listener listener(0);
    ASSERT_TRUE(listener.ok());
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Listener::loopback(listener.port());
    ASSERT_EQ(connect(filler, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    std::thread server([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        close(listener.accept_one(1000));  // the filler's: the queue has room again
        const int fd = listener.accept_one(5000);
        if (fd >= 0 && read_bytes(fd, kCountersRequest) == kCountersRequest) {
            send_bytes(fd, kCounters);
        }
        read_bytes(fd, 1);  // until the library closes
        close(fd);
    });
    map(listener.url());
    const auto start = Clock::now();
    unsigned first = 0;
    const int result = total(first);
    const auto took = Clock::now() - start;
    server.join();
    close(filler);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(first, 5U);
    EXPECT_TRUE(messages_.take().empty());
    EXPECT_TRUE(trace_.texts("open-failed").empty());
    EXPECT_GE(took, std::chrono::milliseconds(2900));  // it was the retry at 3 s that got in
}

// A server that hands the connection a reply to an earlier call before it answers this one:
// the held reply is dropped and said so, and the call gets its own answer.
TEST_F(ConnectPurge, AReplyHeldFromAnEarlierCallIsDroppedAndTraced) {
    const Listener listener(4);
    ASSERT_TRUE(listener.ok());
    std::thread server([&] {
        const int fd = listener.accept_one(5000);
        send_bytes(fd, kLateRecord);
        if (read_bytes(fd, kCountersRequest) == kCountersRequest) {
            send_bytes(fd, kCounters);
        }
        read_bytes(fd, 1);
        close(fd);
    });
    map(listener.url());
    unsigned first = 0;
    const int result = total(first);
    server.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(first, 5U);
    EXPECT_EQ(trace_.texts("purge"),
              std::vector<std::string>{
                  "dropped 30 bytes that arrived before the request: a late reply to an earlier "
                  "call? 96 34 55 22 FF 01 32 13 00 00 01 00 FD 24 89 B1 18 03 01 08 07 0D 03 B6 "
                  "02 01 4F 01 A0 83"});
}

// A Telnet server that offers ECHO in the middle of its reply: the exchange needs no answer,
// and the client sends none while the reply is on its way (an answer then held the rest of a
// reply back behind the client's delayed acknowledgement). Nothing comes after the request.
TEST_F(ConnectPurge, NoOptionAnswerIsSentWhileTheReplyIsOnItsWay) {
    const Listener listener(4);
    ASSERT_TRUE(listener.ok());
    std::size_t after_request = 0;
    std::thread server([&] {
        const int fd = listener.accept_one(5000);
        read_through(fd, 0x83);  // the greeting, then the request up to its end marker
        Bytes reply;
        for (const std::uint8_t b : kCounters) {
            reply.push_back(b);
            if (b == 0xFF) {
                reply.push_back(0xFF);
            }
        }
        const Bytes will_echo = {0xFF, 0xFB, 0x01};
        reply.insert(reply.begin() + 10, will_echo.begin(), will_echo.end());
        send_bytes(fd, reply);
        after_request = read_through(fd, 0xFF);  // until the client closes, or its first IAC
        close(fd);
    });
    map("rfc2217://127.0.0.1:" + std::to_string(listener.port()));
    unsigned first = 0;
    const int result = total(first);
    server.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(first, 5U);
    EXPECT_TRUE(trace_.texts("telnet").size() > 1);
    EXPECT_EQ(after_request, 0U) << "the client sent something after its request";
}

}  // namespace
