// ventrix-cli monitor between a host and a controller reached over TCP: listening on the
// host's side (the host's port mapped to it), connected to a serial device server on the
// controller's side, raw or Telnet on either, and the frames printed as on a serial line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/net/mapped_call.h"
#include "tests/support/child_process.h"
#include "tests/support/free_port.h"
#include "tests/support/message_capture.h"

namespace {

using test_support::ChildProcess;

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
        const std::string host = std::string(c.host) + "://127.0.0.1:" +
                                 std::to_string(test_support::free_loopback_port());
        ChildProcess monitor(
            {VENTRIX_CLI_PROGRAM, "monitor", "--host", host, "--controller", controller});
        // The monitor listens once it has started; until then the call finds no endpoint.
        int result = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (result != 1 && std::chrono::steady_clock::now() < end) {
            result = net_test::total_through(host);
            if (result != 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ASSERT_EQ(result, 1);
        messages.clear();
        EXPECT_EQ(net_test::total_through(host), 1)
            << "a second connection, as the next call makes";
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
