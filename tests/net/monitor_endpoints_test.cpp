// ventrix-cli monitor between a host and a controller reached over TCP: listening on the
// host's side (the host's port mapped to it), connected to a serial device server on the
// controller's side, raw or Telnet on either, and the frames printed as on a serial line.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <string>
#include <thread>

#include "controller/ventrix.h"
#include "tests/support/child_process.h"
#include "tests/support/message_capture.h"
#include "tests/support/trace_file.h"

namespace {

using test_support::ChildProcess;

// A port the system just handed out and took back: free unless someone takes it first.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0;
    close(fd);
    return ok ? ntohs(a.sin_port) : 0;
}

int total_through(const std::string& url) {
    const std::string map = "COM9=" + url;
    test_support::set_variable("VENTRIX_PORTS", &map);
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    const int result = Pelmora_GetRcdTotalNum(9, 1, &a, &b, &c);
    test_support::set_variable("VENTRIX_PORTS", nullptr);
    return result;
}

TEST(MonitorEndpoints, PassesAndPrintsFramesBetweenTcpEndpoints) {
    const struct {
        const char* host;
        const char* controller;
    } cases[] = {{"tcp", "tcp"}, {"rfc2217", "rfc2217"}, {"tcp", "rfc2217"}, {"rfc2217", "tcp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " host, " + c.controller + " controller");
        test_support::MessageCapture messages;
        ChildProcess sim(
            {VENTRIX_SIM_PROGRAM, "--listen", std::string(c.controller) + "://127.0.0.1:0"});
        const std::string controller = sim.read_line();
        const std::string host =
            std::string(c.host) + "://127.0.0.1:" + std::to_string(free_port());
        ChildProcess monitor(
            {VENTRIX_CLI_PROGRAM, "monitor", "--host", host, "--controller", controller});
        // The monitor listens once it has started; until then the call finds no endpoint.
        int result = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (result != 1 && std::chrono::steady_clock::now() < end) {
            result = total_through(host);
            if (result != 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ASSERT_EQ(result, 1);
        messages.clear();
        EXPECT_EQ(total_through(host), 1) << "a second connection, as the next call makes";
        EXPECT_TRUE(messages.messages().empty());
        const std::string request = monitor.read_line();
        const std::string reply = monitor.read_line();
        // Decoded as on a serial line, Telnet taken out: the frame's own bytes, checks ok.
        EXPECT_NE(request.find("request Pelmora_GetRcdTotalNum 36 to=01 from=FF"),
                  std::string::npos)
            << request;
        EXPECT_NE(request.find("| 96 34 55 22 01 FF 36 00 00 00 83"), std::string::npos) << request;
        EXPECT_NE(reply.find("reply Pelmora_GetRcdTotalNum 36 to=FF from=01 first=5"),
                  std::string::npos)
            << reply;
        EXPECT_NE(reply.find(" ok, after "), std::string::npos) << reply;
        monitor.signal(SIGTERM);
    }
}

}  // namespace
