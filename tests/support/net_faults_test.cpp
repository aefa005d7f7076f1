#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "controller/net/connect_purge.h"
#include "controller/net/net_port.h"
#include "tests/support/com_numbers.h"
#include "tests/support/net_faults.h"
#include "tests/support/trace_file.h"

namespace net_test {
namespace {

constexpr int kPort = test_support::com::kNetFaults;
constexpr int kBeside = test_support::com::kNetFaultsBeside;
// The connect bound, the purge's longest wait and the read time-out, with room for a slow
// machine: a bound on correctness (no call waits twice), not a speed target.
constexpr auto kLongestCall = std::chrono::milliseconds(
    ventrix::net::kConnectBudgetMs + ventrix::net::kPurgeLongestMs + ventrix::kReadBudgetMs + 1500);

// Run alone, the program has no fault server to talk to: say where one comes from.
constexpr const char* kNoFaultServer =
    "VENTRIX_NET_FAULTS names no fault server's endpoint list. CTest starts the server for "
    "these tests (fixture net_faults, or net_faults_wine for the DLL): run them with "
    "`ctest --preset linux -R 'Net(Faults|Floods|Resolver|PortMap)'`. By hand: start "
    "`tcp-fault-server FILE` (in the build's "
    "tests/net), wait until FILE is written, and set VENTRIX_NET_FAULTS=FILE (see "
    "tests/README.md)";

std::map<std::string, int> fault_ports() {
    const char* file = std::getenv("VENTRIX_NET_FAULTS");
    std::map<std::string, int> ports;
    const NetFaultBinding* b = net_fault_binding();
    if (file == nullptr || b == nullptr) {
        return ports;
    }
    std::istringstream lines(b->read_file(file));
    std::string name;
    int port = 0;
    while (lines >> name >> port) {
        ports[name] = port;
    }
    return ports;
}

struct Case {
    const char* endpoint;  // a fault server listener
    const char* scheme;
    int result;
    std::size_t messages;  // open messages shown
    const char* verdict;   // what the trace's verdict holds; nullptr: the port did not open
};

// A case prints as its endpoint, not as the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.scheme << "://" << c.endpoint;
}

// Each endpoint with its outcome: a reply in any pieces, with Telnet commands among its bytes
// or no negotiation at all, is a reply; a connection that ends early is a failed exchange; an
// endpoint that cannot be reached, or refuses to set the line up, is a port that did not open.
constexpr Case kCases[] = {
    {"refused", "tcp", 0, 1, nullptr},
    {"unanswered", "tcp", 0, 1, nullptr},
    {"close", "tcp", 0, 0, " after 0 of 22 bytes"},  // closed, or reset: the request was unread
    {"silent", "tcp", 0, 0, "the controller did not answer within"},
    {"cut", "tcp", 0, 0, "the server closed the connection after 11 of 22 bytes"},
    // Natively "the connection was reset after ...: ..."; Wine reports this reset as a close.
    {"reset", "tcp", 0, 0, " after 11 of 22 bytes"},
    {"bytewise", "tcp", 1, 0, "ok"},
    {"iac-split", "rfc2217", 1, 0, "ok"},
    {"telnet-mid-reply", "rfc2217", 1, 0, "ok"},
    {"no-negotiation", "rfc2217", 1, 0, "ok"},
    // An earlier reply that the server hands on only once the client acknowledges its answers
    // to the greeting is dropped before the request, not read as its reply.
    {"held-until-acknowledged", "rfc2217", 1, 0, "ok"},
    {"no-com-port", "rfc2217", 0, 1, "the line is gone after 0 of 22 bytes"},
};

class NetFaults : public ::testing::TestWithParam<Case> {};

TEST_P(NetFaults, EndsAsTheSerialLineWouldWithinOneConnectAndOneReadTimeOut) {
    const NetFaultBinding* b = net_fault_binding();
    ASSERT_NE(b, nullptr);
    const std::map<std::string, int> ports = fault_ports();
    const Case& c = GetParam();
    ASSERT_TRUE(ports.count(c.endpoint) == 1) << kNoFaultServer;
    const std::string map = "COM" + std::to_string(kPort) + "=" + c.scheme +
                            "://127.0.0.1:" + std::to_string(ports.at(c.endpoint));
    b->set_port_map(map.c_str());
    b->take_messages();
    unsigned first = 0xDEAD;
    unsigned second = 0xDEAD;
    unsigned third = 0xDEAD;
    const test_support::TraceFile trace("VENTRIX_TRACE");
    const auto start = std::chrono::steady_clock::now();
    const int result = b->total(kPort, 1, &first, &second, &third);
    const auto took = std::chrono::steady_clock::now() - start;
    b->set_port_map(nullptr);
    EXPECT_EQ(result, c.result) << map;
    const std::vector<std::string> verdict = trace.texts("verdict");
    if (c.verdict == nullptr) {
        EXPECT_TRUE(verdict.empty()) << map;
    } else {
        ASSERT_EQ(verdict.size(), 1U) << map;
        EXPECT_NE(verdict[0].find(c.verdict), std::string::npos) << map << ": " << verdict[0];
    }
    EXPECT_EQ(b->take_messages(), c.messages) << map;
    EXPECT_LT(took, kLongestCall) << map;
    if (c.result == 1) {
        // The counters of the fault server's controller, seeded with 5 records.
        EXPECT_EQ(first, 5U);
        EXPECT_EQ(second, 3000U);
        EXPECT_EQ(third, 0U);
    } else {
        EXPECT_EQ(first, 0xDEADU) << "outputs must stay untouched on failure";
    }
}

INSTANTIATE_TEST_SUITE_P(Endpoints, NetFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name = param.param.endpoint;
                             for (char& ch : name) {
                                 ch = ch == '-' ? '_' : ch;
                             }
                             return name;
                         });

// A server that answers the request with nothing but Telnet commands, as fast as the line
// takes them: the read budget still ends the call, and the trace counts the repeats instead of
// writing a line for each.
class NetFloods : public ::testing::TestWithParam<const char*> {};

TEST_P(NetFloods, EndAtTheReadBudgetWithASmallTrace) {
    const NetFaultBinding* b = net_fault_binding();
    ASSERT_NE(b, nullptr);
    const std::map<std::string, int> ports = fault_ports();
    ASSERT_TRUE(ports.count(GetParam()) == 1) << kNoFaultServer;
    const std::string map = "COM" + std::to_string(kPort) +
                            "=rfc2217://127.0.0.1:" + std::to_string(ports.at(GetParam()));
    b->set_port_map(map.c_str());
    b->take_messages();
    std::uintmax_t trace_size = 0;
    std::vector<std::string> telnet;
    std::vector<std::string> verdict;
    unsigned first = 0xDEAD;
    unsigned second = 0;
    unsigned third = 0;
    const auto start = std::chrono::steady_clock::now();
    int result = -1;
    {
        const test_support::TraceFile trace("VENTRIX_TRACE");
        result = b->total(kPort, 1, &first, &second, &third);
        trace_size = std::filesystem::file_size(trace.path());
        telnet = trace.texts("telnet");
        verdict = trace.texts("verdict");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    b->set_port_map(nullptr);
    EXPECT_EQ(result, 0) << map;
    EXPECT_EQ(first, 0xDEADU);
    EXPECT_EQ(b->take_messages(), 0U) << map;
    // Connecting on loopback takes a moment; the margin is for a busy machine.
    const auto budget = std::chrono::milliseconds(b->read_budget_ms);
    EXPECT_GE(took, budget) << map;
    EXPECT_LT(took, budget + std::chrono::milliseconds(750)) << map;
    EXPECT_LT(trace_size, 8192U) << map;
    ASSERT_FALSE(telnet.empty());
    EXPECT_NE(telnet.back().find("bytes during the read, 0 of them data"), std::string::npos)
        << telnet.back();
    ASSERT_EQ(verdict.size(), 1U);
    EXPECT_EQ(verdict[0].rfind("the controller did not answer within", 0), 0U) << verdict[0];
}

INSTANTIATE_TEST_SUITE_P(Servers, NetFloods,
                         ::testing::Values("nop-flood", "negotiation-flood",
                                           "endless-subnegotiation"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& ch : name) {
                                 ch = ch == '-' ? '_' : ch;
                             }
                             return name;
                         });

// A name that cannot resolve is told in the resolver's words. A label longer than 63 characters
// is refused before any query is built, so nothing leaves the machine.
TEST(NetResolver, AnUnresolvedNameIsToldInTheResolversWords) {
    const NetFaultBinding* b = net_fault_binding();
    ASSERT_NE(b, nullptr);
    const std::string map =
        "COM" + std::to_string(kPort) + "=tcp://" + std::string(70, 'x') + ".invalid:7481";
    b->set_port_map(map.c_str());
    b->take_messages();
    std::vector<std::string> failed;
    unsigned a = 0;
    unsigned s = 0;
    unsigned t = 0;
    {
        const test_support::TraceFile trace("VENTRIX_TRACE");
        EXPECT_EQ(b->total(kPort, 1, &a, &s, &t), 0);
        failed = trace.texts("open-failed");
    }
    b->set_port_map(nullptr);
    EXPECT_EQ(b->take_messages(), 1U);
    ASSERT_EQ(failed.size(), 1U);
    const std::string said = "has a host name that did not resolve: ";
    const std::size_t at = failed[0].find(said);
    ASSERT_NE(at, std::string::npos) << failed[0];
    const std::string words = failed[0].substr(at + said.size());
    EXPECT_EQ(words.find("Unknown error"), std::string::npos) << failed[0];
    EXPECT_GT(words.find(" (error "), 3U) << failed[0];
}

// A malformed map never reaches the network: the port it names is a port that does not
// exist, and every other port is what it was.
TEST(NetPortMap, MalformedEntryIsAnAbsentPort) {
    const NetFaultBinding* b = net_fault_binding();
    ASSERT_NE(b, nullptr);
    const std::map<std::string, int> ports = fault_ports();
    ASSERT_TRUE(ports.count("bytewise") == 1) << kNoFaultServer;
    const std::string good = "tcp://127.0.0.1:" + std::to_string(ports.at("bytewise"));
    const std::string port = "COM" + std::to_string(kPort) + "=";
    const std::string beside = "COM" + std::to_string(kBeside) + "=" + good;
    const std::string twice = port + good;
    const std::string maps[] = {port + "ftp://127.0.0.1:1;" + beside,
                                twice + ";" + twice + ";" + beside};
    for (const std::string& map : maps) {
        b->set_port_map(map.c_str());
        b->take_messages();
        unsigned a = 0;
        unsigned s = 0;
        unsigned t = 0;
        EXPECT_EQ(b->total(kPort, 1, &a, &s, &t), 0) << map;
        EXPECT_EQ(b->take_messages(), 1U) << map;
        EXPECT_EQ(b->total(kBeside, 1, &a, &s, &t), 1) << map;
        EXPECT_EQ(b->take_messages(), 0U) << map;
    }
    b->set_port_map(nullptr);
}

}  // namespace
}  // namespace net_test
