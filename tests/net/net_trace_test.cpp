// What the trace says of a mapped port: the endpoint and the COM port it stands for, the
// connect and its time, the Telnet negotiation with the server's answers in words, and why a
// map entry or an endpoint was refused.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "controller/ventrix.h"
#include "sim/controller/controller_server.h"
#include "tests/support/message_capture.h"
#include "tests/support/trace_file.h"

namespace {

using test_support::TraceFile;

// Checks the trace a call leaves behind, by mapping COM7 through the environment, making one
// counters call and then reading the trace's texts by kind. The fixture holds the message capture
// and the trace file for the length of a test, so both are in place before the call. The map has
// to be set before the call too, and is cleared after each test so that the next does not inherit
// it.
bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class NetTrace : public ::testing::Test {
  protected:
    void map(const std::string& value) { test_support::set_variable("VENTRIX_PORTS", &value); }
    void TearDown() override { test_support::set_variable("VENTRIX_PORTS", nullptr); }

    // The three counters are thrown away; tests here look at the result, 1 for success and 0 for
    // failure, and at what was traced.
    int total(int port) {
        unsigned a = 0;
        unsigned b = 0;
        unsigned c = 0;
        return Pelmora_GetRcdTotalNum(port, 1, &a, &b, &c);
    }

    test_support::MessageCapture messages_;
    TraceFile trace_{"VENTRIX_TRACE"};
};

TEST_F(NetTrace, NamesTheEndpointTheConnectAndTheServersAnswers) {
    sim::ServeOptions options;
    // Port 0 lets the system pick a free port, so the URL to map is known only once the server is
    // up and gives its address.
    options.listen = "rfc2217://127.0.0.1:0";
    sim::ControllerServer sim(options);
    const std::string url = sim.line_address();
    map("COM7=" + url);
    ASSERT_EQ(total(7), 1);

    EXPECT_EQ(trace_.texts("open"), std::vector<std::string>{url + " for COM7 (VENTRIX_PORTS)"});
    const std::vector<std::string> connect = trace_.texts("connect");
    ASSERT_EQ(connect.size(), 1U);
    const std::string address = url.substr(std::string("rfc2217://").size());
    // The whole text must match, but the time differs from run to run, so only its form is fixed:
    // digits, a point and three decimals, as in "in 0.412 ms".
    EXPECT_TRUE(std::regex_match(connect[0], std::regex(address + R"( in \d+\.\d{3} ms)")))
        << connect[0];
    const std::vector<std::string> telnet = trace_.texts("telnet");
    ASSERT_FALSE(telnet.empty());
    // The client's opening requests share one text, which has to come first; the server's answers
    // are looked up anywhere in the list, each as a complete text of its own.
    EXPECT_EQ(telnet[0],
              "sent WILL BINARY, DO BINARY, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD, "
              "WILL COM-PORT-OPTION, COM-PORT-OPTION baud rate 9600 (client), COM-PORT-OPTION "
              "data bits 8 (client), COM-PORT-OPTION parity none (client), COM-PORT-OPTION stop "
              "bits 1 (client), COM-PORT-OPTION control no flow control (client), "
              "COM-PORT-OPTION purge of what the line received (client)");
    EXPECT_TRUE(has(telnet, "server: DO COM-PORT-OPTION"));
    EXPECT_TRUE(has(telnet, "server: COM-PORT-OPTION purge of what the line received (server)"));
    EXPECT_TRUE(has(telnet, "server: COM-PORT-OPTION baud rate 9600 (server)"));
    EXPECT_TRUE(has(telnet, "server: COM-PORT-OPTION parity none (server)"));
    EXPECT_EQ(trace_.texts("verdict"), std::vector<std::string>{"ok"});
}

TEST_F(NetTrace, SaysWhyAPortDidNotOpen) {
    const struct {
        const char* map;
        const char* says;
    } cases[] = {
        {"COM7=ftp://127.0.0.1:1",
         "VENTRIX_PORTS: COM7: port map entry 'COM7=ftp://127.0.0.1:1' refused: unknown scheme "
         "(tcp:// or rfc2217:// expected)"},
        {"COM7=tcp://127.0.0.1:1;COM7=tcp://127.0.0.1:2",
         "VENTRIX_PORTS: COM7: port map entry 'COM7=tcp://127.0.0.1:2' refused: the same COM "
         "port is mapped twice"},
        {"COM7=tcp://127.0.0.1:1",
         "tcp://127.0.0.1:1: COM7: tcp://127.0.0.1:1 refused the connection at 127.0.0.1:1: "
         "Connection refused (error 111) after "},
    };
    for (const auto& c : cases) {
        // Both cases and the fixture share one trace file; without removing it, the second pass
        // would find two open-failed texts and the count of 1 would fail.
        std::filesystem::remove(trace_.path());
        map(c.map);
        EXPECT_EQ(total(7), 0) << c.map;
        const std::vector<std::string> failed = trace_.texts("open-failed");
        ASSERT_EQ(failed.size(), 1U) << c.map;
        // Compares only the beginning, because the refused connect goes on after "after " with a
        // time that varies. A text shorter than expected simply compares unequal.
        EXPECT_EQ(failed[0].substr(0, std::string(c.says).size()), c.says);
        // Taking the messages also empties the capture, so each case counts its own single
        // message.
        EXPECT_EQ(messages_.take().size(), 1U) << c.map;
    }
}

}  // namespace
