// What the tool and the trace say when the far end of a mapped port is not a controller's
// reply: ser2net's own text for a device it cannot open, and a scheme that does not match
// ser2net's accepter. The shipped tool on the shipped library, as a technician runs it.
#include <gtest/gtest.h>

#include <string>

#include "sim/controller/pty_controller.h"
#include "tests/support/child_process.h"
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
        sim::PtyController sim{sim::PtyOptions{}};
        const std::string device =
            c.device ? sim.slave_path() : (trace.dir() / "stopped-device").string();
        const test_support::Ser2netServer ser2net(trace.dir().string(), device, c.accepter);
        const std::string url = c.mapped + ser2net.url().substr(ser2net.url().find("://"));
        test_support::ChildOptions options;
        options.env = {"VENTRIX_PORTS=COM21=" + url, "VENTRIX_TRACE=" + trace.path()};
        ChildProcess tool({VENTRIX_CLI_DIST, "--port", "21", "total"}, options);
        const std::string out = tool.read_all();
        EXPECT_NE(out.find("-> 0 (failure)"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("reason: ") + c.reason), std::string::npos) << out;
        const std::vector<std::string> verdict = trace.texts("verdict");
        ASSERT_EQ(verdict.size(), 1U);
        EXPECT_EQ(verdict[0].rfind(c.reason, 0), 0U) << verdict[0];
    }
}

}  // namespace
