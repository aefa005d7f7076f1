// Argument checks happen before the port is touched: a refused call shows only its own message;
// an accepted one goes on to open the port, which here does not exist (the open message).
#include <gtest/gtest.h>
#include <stdlib.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <climits>
#include <functional>
#include <vector>

#include "controller/internal_commands.h"
#include "controller/ventrix.h"
#include "platform/messages.h"
#include "tests/support/message_capture.h"

namespace {

using platform::MessageId;

// Points the port lookup at an empty directory for the length of each test and records the
// messages a call shows, so that each outcome can be told by its message.
class ArgumentChecks : public testing::Test {
  protected:
    test_support::MessageCapture shown_;

    void SetUp() override {
#if !defined(_WIN32)
        // An empty device directory: no port exists.
        char tmpl[] = "/tmp/ventrix-noport-XXXXXX";
        // mkdtemp writes the directory's name over the X characters, which is why the template is
        // a writable array and not a pointer to a literal.
        dir_ = mkdtemp(tmpl);
        setenv("VENTRIX_DEVICE_DIR", dir_.c_str(), 1);
#endif
        shown_.clear();
    }
    void TearDown() override {
#if !defined(_WIN32)
        // The variable lasts for the whole process, so it is removed to keep later tests from
        // looking for ports in a directory that is gone. rmdir removes only an empty directory,
        // which holds as long as no test puts a file there.
        unsetenv("VENTRIX_DEVICE_DIR");
        rmdir(dir_.c_str());
#endif
    }
    std::string dir_;
};

// One call and the single message it must show: OpenPortFailed means the arguments were accepted.
struct CheckCase {
    const char* what;
    std::function<int()> call;
    MessageId shown;
};

const unsigned char kEntries[0x40 * 4] = {};
// A port that exists nowhere, also not among the serial ports a Wine prefix maps by default.
constexpr int kPort = 250;

TEST_F(ArgumentChecks, RefusedBeforeThePortOrTriedAndFailedAtTheOpen) {
    using namespace ventrix;
    // Counts and rates are judged by their low 8 bits: 0x133 is 307 but counts as 51 and is
    // refused, 0x132 counts as 50 and passes, and a rate of 0x100 counts as 0. Dates are checked
    // year, month, day, and the first fault ends the check: 100, 13, 0 shows only the year
    // message. The day is held to 1 to 31 whatever the month. The extreme port numbers have to
    // reach the open and fail there like a missing port.
    const std::vector<CheckCase> cases{
        {"51 entries", [] { return Pelmora_AddList(kPort, 1, kEntries, 51); },
         MessageId::ListDownloadTooLong},
        {"0x133 is 51 in its low 8 bits", [] { return Pelmora_AddList(kPort, 1, kEntries, 0x133); },
         MessageId::ListDownloadTooLong},
        {"0x132 is 50", [] { return Pelmora_AddList(kPort, 1, kEntries, 0x132); },
         MessageId::OpenPortFailed},
        {"50 entries", [] { return Pelmora_AddList(kPort, 1, kEntries, 50); },
         MessageId::OpenPortFailed},
        {"delete 51 entries", [] { return CmdDelList(kPort, 1, kEntries, 51); },
         MessageId::ListDeleteTooLong},
        {"delete 50 entries", [] { return CmdDelList(kPort, 1, kEntries, 50); },
         MessageId::OpenPortFailed},
        {"rate 0", [] { return CmdSetRate(kPort, 1, 0); }, MessageId::RateZero},
        {"rate 0x100 is 0", [] { return CmdSetRate(kPort, 1, 0x100); }, MessageId::RateZero},
        {"rate 1", [] { return CmdSetRate(kPort, 1, 1); }, MessageId::OpenPortFailed},
        {"year first", [] { return CmdSetDate(kPort, 1, 100, 13, 0); }, MessageId::YearOutOfRange},
        {"month 13", [] { return CmdSetDate(kPort, 1, 99, 13, 0); }, MessageId::MonthOutOfRange},
        {"month 0", [] { return CmdSetDate(kPort, 1, 0, 0, 1); }, MessageId::MonthOutOfRange},
        {"day 0", [] { return CmdSetDate(kPort, 1, 0, 1, 0); }, MessageId::DayOutOfRange},
        {"day 32", [] { return CmdSetDate(kPort, 1, 0, 1, 32); }, MessageId::DayOutOfRange},
        {"31 February passes", [] { return CmdSetDate(kPort, 1, 26, 2, 31); },
         MessageId::OpenPortFailed},
        {"port INT_MIN", [] { return Pelmora_DelAllRcd(INT_MIN, 1); }, MessageId::OpenPortFailed},
        {"port INT_MAX", [] { return Pelmora_DelAllRcd(INT_MAX, 1); }, MessageId::OpenPortFailed},
        {"port -99999", [] { return Pelmora_DelAllRcd(-99999, 1); }, MessageId::OpenPortFailed},
        {"write-only command", [] { return CmdE0(kPort, 1); }, MessageId::OpenPortFailed},
    };
    for (const auto& c : cases) {
        // Messages pile up in the capture, so each case starts from an empty one.
        shown_.clear();
        EXPECT_EQ(c.call(), 0) << c.what;
        // Compares the whole list, so a second message fails the case as much as a wrong one.
        EXPECT_EQ(shown_.messages(), std::vector<MessageId>{c.shown}) << c.what;
    }
}

TEST_F(ArgumentChecks, FailedCallsLeaveOutputsUntouched) {
    // Three different values, so the sum of 66 also shows a counter that was set to zero on
    // failure.
    unsigned int a = 11, b = 22, c = 33;
    EXPECT_EQ(Pelmora_GetRcdTotalNum(kPort, 1, &a, &b, &c), 0);
    EXPECT_EQ(a + b + c, 66U);
    unsigned char record[14];
    // The pattern is neither 0x00 nor 0xFF, so a cleared or blanked record would show. Both record
    // calls get the same buffer, and one check afterwards covers them.
    std::fill(std::begin(record), std::end(record), 0x5A);
    EXPECT_EQ(Pelmora_GetRcdByIndex(kPort, 1, 5, record), 0);
    EXPECT_EQ(Pelmora_GetRecentRcd(kPort, 1, record), 0);
    for (unsigned char byte : record) {
        EXPECT_EQ(byte, 0x5A);
    }
}

}  // namespace
