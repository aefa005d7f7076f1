// Port numbers at and beyond their edges, at every one of the controller library's functions:
// each gives a clear result and writes nothing outside the caller's output. (The other
// arguments' edges are the scenarios' table, tests/support/controller_argument_checks_test.cpp,
// run on every binding.)
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "controller/internal_commands.h"
#include "controller/ventrix.h"
#include "platform/messages.h"
#include "tests/reliability/every_function.h"
#include "tests/support/leak_checks.h"
#include "tests/support/message_capture.h"
#include "tests/support/test_controller.h"

namespace {

using platform::MessageId;
using test_support::Bytes;
using test_support::GuardedBuffer;

// Each test runs on a fresh fixture object, so it starts with no messages; a test that checks
// several calls one by one must clear the capture between them.
class ControllerBadArguments : public testing::Test {
  protected:
    test_support::MessageCapture shown_;
};

// Copies the bytes of the log entries marked Request, in log order. Replies, notes and rejected
// bytes are left out, so an empty result means that no request was logged, not that the log is
// empty.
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
    // COM999999 and COM-99999 are nine characters long, the longest that fit; the next number
    // outwards gives a port that the test above expects to fail. 0 and -1 show that neither zero
    // nor a sign is refused in itself.
    for (const int port : {0, 999999, -1, -99999}) {
        test_support::TestController sim(port);
        EXPECT_EQ(Pelmora_DelAllRcd(port, 1), 1) << "port " << port;
        EXPECT_EQ(requests(sim).size(), 1U) << "port " << port;
    }
    EXPECT_TRUE(shown_.messages().empty());
}

}  // namespace
