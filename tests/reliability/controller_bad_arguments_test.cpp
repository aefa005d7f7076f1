// Arguments at and beyond their edges, at the controller library's functions: each gives a
// clear result, puts on the line exactly what the library sends for the argument's low bits
// (or nothing when it is refused), reads no input byte beyond what it needs (the inputs are
// heap buffers of exactly that size) and writes nothing outside the caller's output.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/internal_commands.h"
#include "controller/ventrix.h"
#include "platform/messages.h"
#include "tests/reliability/every_function.h"
#include "tests/reliability/support.h"
#include "tests/support/message_capture.h"
#include "tests/support/reference_frame.h"
#include "tests/support/test_controller.h"

namespace {

using platform::MessageId;
using reliability::Bytes;
using reliability::GuardedBuffer;

class ControllerBadArguments : public testing::Test {
  protected:
    test_support::MessageCapture shown_;
};

std::vector<Bytes> requests(test_support::TestController& sim) {
    std::vector<Bytes> out;
    for (const sim::LogEntry& e : sim->log()) {
        if (e.direction == sim::Direction::Request) {
            out.push_back(e.bytes);
        }
    }
    return out;
}

// Port numbers whose text does not fit the device name: the open fails, for every function,
// before anything is tried, even when a device of that (or a shortened) name exists.
TEST_F(ControllerBadArguments, PortNamesThatDoNotFitFailAtTheOpenEverywhere) {
    test_support::TestController sim(1000000);
    for (const char* shortened : {"COM100000", "COM214748", "COM-10000", "COM-21474", "COM7"}) {
        sim->link(sim.dir() + "/" + shortened);
    }
    for (const int port : {1000000, INT_MAX, -100000, INT_MIN}) {
        for (const reliability::AnyFunction& f : reliability::every_function()) {
            shown_.clear();
            GuardedBuffer out(f.out_size);
            EXPECT_EQ(f.call(port, out.data()), 0) << f.name << " port " << port;
            EXPECT_EQ(shown_.messages(), std::vector<MessageId>{MessageId::OpenPortFailed})
                << f.name << " port " << port;
            EXPECT_TRUE(out.untouched()) << f.name << " port " << port;
        }
    }
    // One call the simulator answers, on a name that fits: it reads the line in order, so a
    // frame of the calls above would have been logged before this one's request.
    ASSERT_EQ(Pelmora_DelAllRcd(7, 1), 1);
    EXPECT_EQ(requests(sim).size(), 1U) << "a frame went out on a port that cannot be named";
}

// Port numbers at the edges of what fits are simply tried.
TEST_F(ControllerBadArguments, PortNumbersThatFitAreTried) {
    for (const int port : {0, 999999, -1, -99999}) {
        test_support::TestController sim(port);
        EXPECT_EQ(Pelmora_DelAllRcd(port, 1), 1) << "port " << port;
        EXPECT_EQ(requests(sim).size(), 1U) << "port " << port;
    }
    EXPECT_TRUE(shown_.messages().empty());
}

// A call with edge arguments: what comes back and what goes on the line.
struct EdgeCase {
    const char* what;
    std::function<int(int port, std::uint8_t* out)> call;
    std::size_t out_size;
    int result;
    std::optional<MessageId> shown;
    std::optional<Bytes> frame;  // the one request sent; nothing sent when absent
};

Bytes request(std::uint8_t to, std::uint8_t command, const Bytes& payload) {
    return reference::encode(to, 0xFF, command, static_cast<std::uint8_t>(payload.size()), payload);
}

// Entries 4 bytes each, numbered from 1, in a heap buffer of exactly that size.
Bytes entries(int count) {
    Bytes e(4 * static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < e.size(); ++i) {
        e[i] = static_cast<std::uint8_t>(0x80 + i);
    }
    return e;
}

Bytes list_payload(int count) {
    const Bytes e = entries(count);
    Bytes p;
    for (std::size_t i = 0; i < e.size(); i += 4) {
        p.push_back(static_cast<std::uint8_t>(i / 4 + 1));
        p.insert(p.end(), {e[i], e[i + 1], e[i + 2], e[i + 3]});
    }
    return p;
}

std::vector<EdgeCase> edge_cases() {
    using namespace ventrix;
    using U = std::uint8_t*;
    const auto add_list = [](int count, int buffer_entries) {
        return [=](int p, U) {
            const Bytes e = entries(buffer_entries);
            return Pelmora_AddList(p, 1, e.data(), count);
        };
    };
    const auto del_list = [](int count, int buffer_entries) {
        return [=](int p, U) {
            const Bytes e = entries(buffer_entries);
            return CmdDelList(p, 1, e.data(), count);
        };
    };
    const auto refused = [](MessageId id) { return std::optional<MessageId>(id); };
    const std::nullopt_t none = std::nullopt;
    return {
        {"count -1 is 255", add_list(-1, 1), 0, 0, refused(MessageId::ListDownloadTooLong), none},
        {"count 51", add_list(51, 1), 0, 0, refused(MessageId::ListDownloadTooLong), none},
        {"count 0x1FF is 255", add_list(0x1FF, 1), 0, 0, refused(MessageId::ListDownloadTooLong),
         none},
        {"count 256 is 0", add_list(256, 0), 0, 1, none, request(1, 0x51, {})},
        {"count INT_MIN is 0", add_list(INT_MIN, 0), 0, 1, none, request(1, 0x51, {})},
        {"count -206 is 50", add_list(-206, 50), 0, 1, none, request(1, 0x51, list_payload(50))},
        {"delete count -1 is 255", del_list(-1, 1), 0, 0, refused(MessageId::ListDeleteTooLong),
         none},
        {"delete count 0x133 is 51", del_list(0x133, 1), 0, 0,
         refused(MessageId::ListDeleteTooLong), none},
        {"delete count 0x132 is 50", del_list(0x132, 50), 0, 1, none,
         request(1, 0x52, list_payload(50))},
        {"record index -1", [](int p, U o) { return Pelmora_GetRcdByIndex(p, 1, -1, o); }, 14, 1,
         none, request(1, 0x32, {0x00, 0xFF, 0xFF})},
        {"record index 65536", [](int p, U o) { return Pelmora_GetRcdByIndex(p, 1, 65536, o); }, 14,
         1, none, request(1, 0x32, {0x00, 0x00, 0x00})},
        {"delete index -1", [](int p, U) { return Pelmora_DelRcdByIndex(p, 1, -1); }, 0, 1, none,
         request(1, 0x4A, {0x00, 0xFF, 0xFF, 0x00, 0x00})},
        {"time from exactly 7 bytes",
         [](int p, U) {
             const Bytes t{1, 2, 3, 4, 5, 6, 7};
             return Pelmora_SetTime(p, 1, t.data());
         },
         0, 1, none, request(1, 0x43, {0, 1, 2, 3, 4, 5, 6, 7})},
        {"address 0x101 is 1", [](int p, U) { return Pelmora_DelAllRcd(p, 0x101); }, 0, 1, none,
         request(1, 0x38, {0, 0, 0})},
        {"address -255 is 1", [](int p, U o) { return Cmd34(p, -255, o); }, 7, 1, none,
         request(1, 0x34, {})},
        {"rate 256 is 0", [](int p, U) { return CmdSetRate(p, 1, 256); }, 0, 0,
         refused(MessageId::RateZero), none},
        {"rate -255 is 1", [](int p, U) { return CmdSetRate(p, 1, -255); }, 0, 1, none,
         request(1, 0x4C, {0x00, 0x01})},
        {"year 355 is 99", [](int p, U) { return CmdSetDate(p, 1, 355, 12, 31); }, 0, 1, none,
         request(1, 0x46, {0x00, 99, 12, 31})},
        {"year 356 is 100", [](int p, U) { return CmdSetDate(p, 1, 356, 1, 1); }, 0, 0,
         refused(MessageId::YearOutOfRange), none},
        {"month 268 is 12, day -225 is 31", [](int p, U) { return CmdSetDate(p, 1, 0, 268, -225); },
         0, 1, none, request(1, 0x46, {0x00, 0, 12, 31})},
        {"month 256 is 0", [](int p, U) { return CmdSetDate(p, 1, 0, 256, 1); }, 0, 0,
         refused(MessageId::MonthOutOfRange), none},
        {"day 288 is 32", [](int p, U) { return CmdSetDate(p, 1, 0, 1, 288); }, 0, 0,
         refused(MessageId::DayOutOfRange), none},
        {"word 0x1ABCD", [](int p, U) { return Cmd47(p, 1, 0x1ABCD); }, 0, 1, none,
         request(1, 0x47, {0x00, 0xAB, 0xCD})},
        {"mode 0x103 is 3", [](int p, U) { return CmdE8(p, 1, 0x103); }, 0, 1, none,
         request(1, 0xE8, {0x00, 0x03})},
        {"mode -1 is 255", [](int p, U) { return CmdE8(p, 1, -1); }, 0, 1, none,
         request(1, 0xE8, {0x00, 0x00})},
        {"8-bit flag 0x101 is 1", [](int p, U) { return Cmd53(p, 1, 0x101); }, 0, 1, none,
         request(1, 0x53, {0x00, 0x01})},
        {"32-bit flag 0x101 is not 1", [](int p, U) { return Cmd48(p, 1, 0x101); }, 0, 1, none,
         request(1, 0x48, {0x00, 0x00})},
        {"value 0x1FF", [](int p, U) { return Cmd56(p, 1, 0x1FF); }, 0, 1, none,
         request(1, 0x56, {0x00, 0xFF})},
    };
}

TEST_F(ControllerBadArguments, EdgeArgumentsGiveAClearResultAndSendOnlyTheirLowBits) {
    test_support::TestController sim(31);
    for (const EdgeCase& c : edge_cases()) {
        shown_.clear();
        sim->clear_log();
        GuardedBuffer out(c.out_size);
        EXPECT_EQ(c.call(sim.port(), out.data()), c.result) << c.what;
        const std::vector<MessageId> shown =
            c.shown ? std::vector{*c.shown} : std::vector<MessageId>{};
        EXPECT_EQ(shown_.messages(), shown) << c.what;
        const std::vector<Bytes> sent = requests(sim);
        EXPECT_EQ(sent, c.frame ? std::vector<Bytes>{*c.frame} : std::vector<Bytes>{}) << c.what;
        EXPECT_TRUE(c.result == 1 ? out.guards_intact() : out.untouched()) << c.what;
    }
}

}  // namespace
