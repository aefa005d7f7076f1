// The words of the trace for each way an exchange ends and each way a port fails to open.
#include "controller/exchange_verdict.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cerrno>
#include <string>

#include "controller/open_failure.h"
#include "controller/read_budget.h"

namespace {

using ventrix::ExchangeEnd;
using ventrix::ExchangeVerdict;
using ventrix::FrameVerdict;
using ventrix::OpenFailure;

// Copies the trace text into a string, so that the comparisons below look at the characters and a
// failure prints them.
std::string text_of(const ExchangeVerdict& v) {
    platform::TraceText out;
    ventrix::describe(v, out);
    return out.c_str();
}

// What the frame check found, how many bytes had come, and the words expected for the two
// together.
struct JudgeCase {
    FrameVerdict check;
    std::uint32_t received;
    const char* text;
};

// The check decides; the count explains a refusal only when the reply never came whole.
TEST(ExchangeVerdict, ReadRepliesAreNamedByCheckAndCount) {
    // The budget this core waits, in its words; the shipped libraries' "2 s" is pinned by the
    // trace tests of the shared library and the DLLs.
    const std::string no_answer = "the controller did not answer within " +
                                  std::to_string(ventrix::kTestCoreReadBudgetMs) + " ms";
    const JudgeCase cases[] = {
        {FrameVerdict::Ok, 22, "ok"},
        {FrameVerdict::BadStartMarker, 0, no_answer.c_str()},
        {FrameVerdict::BadEndMarker, 21, "time-out after 21 of 22 bytes"},
        {FrameVerdict::BadStartMarker, 3, "time-out after 3 of 22 bytes"},
        {FrameVerdict::BadStartMarker, 22, "reply rejected: bad start marker"},
        {FrameVerdict::WrongAddressee, 22, "reply rejected: wrong addressee"},
        {FrameVerdict::WrongCommand, 22, "reply rejected: wrong command"},
        {FrameVerdict::BadX, 22, "reply rejected: bad X check byte"},
        {FrameVerdict::BadS, 22, "reply rejected: bad S check byte"},
        {FrameVerdict::BadEndMarker, 22, "reply rejected: bad end marker"},
    };
    for (const JudgeCase& c : cases) {
        EXPECT_EQ(text_of(ventrix::judge_reply(c.check, c.received, 22)), c.text);
    }
    EXPECT_EQ(text_of({ExchangeEnd::LineGone, FrameVerdict::Ok, 10, 22}),
              "the line is gone after 10 of 22 bytes");
    EXPECT_EQ(text_of({ExchangeEnd::WriteFailed, FrameVerdict::Ok, 4, 11}),
              "write failed after 4 of 11 bytes");
}

// The platform's own error numbers for a failed open, each with its words in the trace.
struct OpenCase {
    unsigned long error;
    const char* text;
};
#if defined(_WIN32)
// Here access denied means that another program holds the port, unlike EACCES in the list for the
// other systems.
const OpenCase kOpenCases[] = {
    {ERROR_FILE_NOT_FOUND, "COM3 does not exist (error 2)"},
    {ERROR_PATH_NOT_FOUND, "COM3 does not exist (error 3)"},
    {ERROR_ACCESS_DENIED, "COM3 is held by another program (error 5)"},
    {ERROR_SHARING_VIOLATION, "COM3 is held by another program (error 32)"},
    {ERROR_GEN_FAILURE, "COM3 cannot be opened: Input/output error (error 31)"},
};
#else
// The expected texts carry the Linux numbers; EWOULDBLOCK, for one, is 11 there but differs on
// some other systems.
const OpenCase kOpenCases[] = {
    {ENOENT, "COM3 does not exist (error 2)"},
    {EWOULDBLOCK, "COM3 is held by another program (error 11)"},
    {EBUSY, "COM3 is held by another program (error 16)"},
    {EACCES, "COM3: access denied (error 13)"},
    {ENOTTY, "COM3 is not a serial port (error 25)"},
    {EIO, "COM3 cannot be opened: Input/output error (error 5)"},
};
#endif

TEST(ExchangeVerdict, OpenFailuresNameThePortAndTheErrorNumber) {
    for (const OpenCase& c : kOpenCases) {
        platform::TraceText out;
        // Each row passes the same system text, yet it shows up only for the error without a
        // wording of its own, the last in each list.
        ventrix::describe(ventrix::classify_open_error(c.error), "COM3", "Input/output error",
                          c.error, out);
        EXPECT_EQ(std::string(out.c_str()), c.text);
    }
}

TEST(TraceText, StopsAtItsCapacityAndFormatsNumbersWhole) {
    platform::TraceText t;
    // The smallest 64-bit value is written as a subtraction because its digits without the sign do
    // not fit a long long. Its magnitude has no positive counterpart either, so plain negation
    // while formatting would overflow.
    t.number(-9223372036854775807LL - 1).add(" ").number(0).add(" ").hex32(0x0A0B0C0D);
    EXPECT_STREQ(t.c_str(), "-9223372036854775808 0 0x0A0B0C0D");

    platform::TraceText full;
    const std::uint8_t frame[400] = {0x96};
    // 400 bytes take two digits each and 399 spaces between them, which is more than a trace line
    // holds.
    full.hex(frame, sizeof frame);  // 1199 characters asked for
    EXPECT_EQ(full.size(), platform::kTraceLineSize - 2);
    EXPECT_EQ(std::string(full.c_str()).substr(0, 6), "96 00 ");
    // Adding to a full line changes nothing: the text is cut and the size stays where it was.
    full.add("more");
    EXPECT_EQ(full.size(), platform::kTraceLineSize - 2);
}

}  // namespace
