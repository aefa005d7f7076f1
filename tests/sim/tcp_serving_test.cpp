// The simulator's core serving TCP, as the Windows bench runs it: the library's static core
// reaches it through a mapped COM port, on raw TCP and on Telnet, and a reply's fault that
// drops the connection leaves the listener serving the next call.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "controller/ventrix.h"
#include "netio/poll.h"
#include "netio/socket_api.h"
#include "sim/controller/controller_server.h"
#include "sim/controller/frame_log.h"
#include "tests/support/com_numbers.h"
#include "tests/support/message_capture.h"
#include "tests/support/trace_file.h"

namespace {

struct Counters {
    int result = 0;
    unsigned first = 0;
    unsigned second = 0;
    unsigned third = 0;
};

// A client of url (tcp://127.0.0.1:PORT) that never sends a request.
netio::UniqueSocket connect_to(const std::string& url) {
    netio::start();
    netio::UniqueSocket s(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return s;
}

// Waits up to limit for the peer to close s, sending a byte that starts no frame every 50 ms
// when trickle is set; the time it took, or none.
std::optional<std::chrono::milliseconds> closed_within(netio::Socket s, bool trickle,
                                                       std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
        if (trickle) {
            const char junk = 0x11;
            netio::send_some(s, &junk, 1);
        }
        std::array<netio::PollEntry, 1> entry{};
        entry[0].fd = s;
        entry[0].events = POLLIN;
        char byte = 0;
        if (netio::poll(entry, 50) > 0 && netio::receive_some(s, &byte, 1) <= 0) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
        }
    }
    return std::nullopt;
}

// One counters read through a COM port mapped to url.
Counters total_through(const std::string& url) {
    constexpr int kPort = test_support::com::kMapped;
    const std::string map = "COM" + std::to_string(kPort) + "=" + url;
    test_support::set_variable("VENTRIX_PORTS", &map);
    Counters c;
    c.result = Pelmora_GetRcdTotalNum(kPort, 1, &c.first, &c.second, &c.third);
    test_support::set_variable("VENTRIX_PORTS", nullptr);
    return c;
}

// The frames the simulator saw and sent for one call on a fresh listener of scheme.
struct Exchange {
    sim::Bytes request;
    sim::Bytes reply;
};

Exchange served_on(const std::string& scheme, std::size_t records) {
    sim::ServeOptions options;
    options.listen = scheme + "://127.0.0.1:0";
    options.seed_records = records;
    sim::ControllerServer sim(options);
    const std::string url = sim.line_address();
    EXPECT_EQ(url.rfind(scheme + "://127.0.0.1:", 0), 0U) << url;
    EXPECT_NE(url, options.listen) << "no port was chosen";
    EXPECT_TRUE(sim.on_loopback());
    const Counters c = total_through(url);
    EXPECT_EQ(c.result, 1) << scheme;
    EXPECT_EQ(c.first, records) << scheme;
    return {sim.last_frame(sim::Direction::Request), sim.last_frame(sim::Direction::Reply)};
}

TEST(TcpServing, BothSchemesAnswerTheSameFramesAsTheModelHolds) {
    test_support::MessageCapture messages;
    const Exchange raw = served_on("tcp", 7);
    const Exchange telnet = served_on("rfc2217", 7);
    ASSERT_FALSE(raw.request.empty());
    ASSERT_FALSE(raw.reply.empty());
    // Telnet is taken off on the way in and put on on the way out: the frames are the line's.
    EXPECT_EQ(telnet.request, raw.request);
    EXPECT_EQ(telnet.reply, raw.reply);
    EXPECT_TRUE(messages.messages().empty());
}

TEST(TcpServing, AConnectionDroppedMidReplyFailsThatCallAndTheNextIsServed) {
    test_support::MessageCapture messages;
    for (const char* scheme : {"tcp", "rfc2217"}) {
        sim::ServeOptions options;
        options.listen = std::string(scheme) + "://127.0.0.1:0";
        sim::ControllerServer sim(options);
        sim.set_fault_once(*sim::parse_fault("vanish:3"));
        EXPECT_EQ(total_through(sim.line_address()).result, 0) << scheme;
        const Counters next = total_through(sim.line_address());
        EXPECT_EQ(next.result, 1) << scheme;
        EXPECT_EQ(next.first, sim::ControllerModel::kDefaultRecords) << scheme;
        const std::vector<sim::LogEntry> log = sim.log();
        bool reset = false;
        for (const sim::LogEntry& e : log) {
            reset = reset || e.text == "connection reset; listening again";
        }
        EXPECT_TRUE(reset) << scheme;
    }
}

// A client that connects and sends no request (or only bytes that make none) is closed after
// the idle limit, and the host that comes next is served.
TEST(TcpServing, AClientThatSendsNoRequestIsClosedAndTheNextHostIsServed) {
    test_support::MessageCapture messages;
    constexpr std::chrono::milliseconds kIdle{300};
    for (const char* scheme : {"tcp", "rfc2217"}) {
        for (const bool trickle : {false, true}) {
            sim::ServeOptions options;
            options.listen = std::string(scheme) + "://127.0.0.1:0";
            options.idle_close = kIdle;
            sim::ControllerServer sim(options);
            const netio::UniqueSocket silent = connect_to(sim.line_address());
            const auto closed = closed_within(silent.get(), trickle, std::chrono::seconds(5));
            ASSERT_TRUE(closed) << scheme << (trickle ? " trickling" : " silent");
            EXPECT_GE(*closed, kIdle - std::chrono::milliseconds(50)) << scheme;
            const Counters next = total_through(sim.line_address());
            EXPECT_EQ(next.result, 1) << scheme;
            EXPECT_EQ(next.first, sim::ControllerModel::kDefaultRecords) << scheme;
            bool noted = false;
            for (const sim::LogEntry& e : sim.log()) {
                noted =
                    noted || e.text == "no request for 300 ms; connection closed, listening again";
            }
            EXPECT_TRUE(noted) << scheme;
        }
    }
    EXPECT_TRUE(messages.messages().empty());
}

}  // namespace
