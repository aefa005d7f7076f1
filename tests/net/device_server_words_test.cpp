// What the tool and the trace say when the far end of a mapped port is not a controller's
// reply: ser2net's own text for a device it cannot open, and a scheme that does not match
// ser2net's accepter. The shipped tool on the shipped library, as a technician runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "sim/controller/controller_server.h"
#include "tests/net/mapped_call.h"
#include "tests/support/child_process.h"
#include "tests/support/com_numbers.h"
#include "tests/support/free_port.h"
#include "tests/support/message_capture.h"
#include "tests/support/ser2net_server.h"
#include "tests/support/trace_file.h"

namespace {

using test_support::ChildProcess;

struct Case {
    const char* accepter;  // ser2net's: "tcp" or "rfc2217"
    const char* mapped;    // the scheme the port map gives
    bool device;           // a simulator behind ser2net, or a device path that is not there
    const char* reason;    // how the tool's reason and the trace's verdict begin
};

constexpr const char* kStopped =
    "the device server said: 'Device open failure: Value or file "
    "not found'";

constexpr Case kCases[] = {
    {"tcp", "tcp", false, kStopped},
    {"rfc2217", "rfc2217", false, kStopped},
    {"rfc2217", "tcp", true, "the server speaks Telnet: map it as rfc2217:// (time-out after "},
    {"tcp", "rfc2217", true,
     "the server did not negotiate Telnet: if it is a raw TCP port, map it as tcp:// (the "
     "controller did not answer within 2 s)"},
};

TEST(DeviceServerWords, NameWhatTheServerSaidOrWhichSchemeItSpeaks) {
    for (const Case& c : kCases) {
        const std::string label = std::string(c.mapped) + ":// on ser2net's " + c.accepter +
                                  " accepter, " + (c.device ? "device there" : "no device");
        SCOPED_TRACE(label);
        const test_support::TraceFile trace("VENTRIX_TRACE");
        sim::ControllerServer sim{sim::ServeOptions{}};
        const std::string device =
            c.device ? sim.line_address() : (trace.dir() / "stopped-device").string();
        const test_support::Ser2netServer ser2net(trace.dir().string(), device, c.accepter);
        const std::string url = c.mapped + ser2net.url().substr(ser2net.url().find("://"));
        test_support::ChildOptions options;
        const std::string port = std::to_string(test_support::com::kMapped);
        std::string map = "VENTRIX_PORTS=COM";
        map.append(port).append("=").append(url);
        options.env = {map, "VENTRIX_TRACE=" + trace.path()};
        ChildProcess tool({VENTRIX_CLI_DIST, "--port", port, "total"}, options);
        const std::string out = tool.read_all();
        EXPECT_NE(out.find("-> 0 (failure)"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("reason: ") + c.reason), std::string::npos) << out;
        const std::vector<std::string> verdict = trace.texts("verdict");
        ASSERT_EQ(verdict.size(), 1U);
        EXPECT_EQ(verdict[0].rfind(c.reason, 0), 0U) << verdict[0];
    }
}

// The monitor between a host and ser2net, whose device is not there: the line ser2net sends in
// place of the reply is named in the monitor's line for it.
TEST(DeviceServerWords, TheMonitorQuotesTheDeviceServer) {
    const test_support::TraceFile trace("VENTRIX_TRACE");
    const test_support::Ser2netServer ser2net(trace.dir().string(),
                                              (trace.dir() / "stopped-device").string(), "tcp");
    const std::string host =
        "tcp://127.0.0.1:" + std::to_string(test_support::free_loopback_port());
    ChildProcess monitor(
        {VENTRIX_CLI_PROGRAM, "monitor", "--host", host, "--controller", ser2net.url()});
    // Until the monitor listens the call finds no endpoint, and reads no reply.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool read_reply = false;
    while (!read_reply && std::chrono::steady_clock::now() < end) {
        test_support::MessageCapture messages;
        EXPECT_EQ(net_test::total_through(host), 0);
        read_reply = !trace.texts("verdict").empty();
        if (!read_reply) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(read_reply);
    std::string line;
    for (int i = 0; i < 4 && line.find(" noise, ") == std::string::npos; ++i) {
        line = monitor.read_line();
    }
    EXPECT_NE(line.find("reply noise, 46 bytes: the device server said: 'Device open failure: "
                        "Value or file not found' | 44 65 76"),
              std::string::npos)
        << line;
    monitor.signal(SIGTERM);
}

}  // namespace
