// The two output styles: JSON that a script can read back, and lines for a person.
#include <gtest/gtest.h>

#include "tools/common/report.h"

namespace {

// A finished call to read block 4, the shared starting point for both styles. A status of 0 goes
// with success and 1 with failure, and only a success has outputs.
cli::Outcome read_block_outcome(bool ok) {
    cli::Outcome out;
    out.verb = "read";
    out.function = "RFReadChar";
    out.args = {cli::Field::number("block", 4)};
    // The JSON report prints a status only for a call that was made; without this flag the field
    // is left out, as for the missing export below.
    out.called = true;
    out.status = ok ? 0 : 1;
    out.ok = ok;
    if (ok) {
        out.outputs = {cli::Field::string("data", "00112233445566778899AABBCCDDEEFF")};
    }
    return out;
}

TEST(JsonReport, OneObjectPerCallWithArgumentsStatusAndResult) {
    EXPECT_EQ(cli::json_report(read_block_outcome(true)),
              "{\"verb\":\"read\",\"function\":\"RFReadChar\",\"args\":{\"block\":4},"
              "\"status\":0,\"ok\":true,\"result\":{\"data\":\"00112233445566778899AABBCCDDEEFF\"}}"
              "\n");
    // A failed call has no result; a call that could not be made has no status.
    EXPECT_EQ(cli::json_report(read_block_outcome(false)),
              "{\"verb\":\"read\",\"function\":\"RFReadChar\",\"args\":{\"block\":4},"
              "\"status\":1,\"ok\":false}\n");
    // The called flag, the status and the arguments keep their defaults. The empty argument list
    // must still appear as an empty object, while the status and the result are left out.
    cli::Outcome missing;
    missing.verb = "total";
    missing.function = "Pelmora_GetRcdTotalNum";
    missing.error = "x.dll has no export Pelmora_GetRcdTotalNum";
    EXPECT_EQ(cli::json_report(missing),
              "{\"verb\":\"total\",\"function\":\"Pelmora_GetRcdTotalNum\",\"args\":{},"
              "\"ok\":false,\"error\":\"x.dll has no export Pelmora_GetRcdTotalNum\"}\n");
}

// No function name is set, so the report must leave out that key and not print an empty string.
// The ok flag is not set either and must come out as false.
TEST(JsonReport, ListsAreArraysAndStringsAreEscaped) {
    cli::Outcome out;
    out.verb = "add-list";
    out.args = {cli::Field::strings("entries", {"12345678", "9ABCDEF0"})};
    out.called = true;
    out.status = 1;
    out.error = "path \"C:\\x\"\n\x01";
    EXPECT_EQ(cli::json_report(out),
              "{\"verb\":\"add-list\",\"args\":{\"entries\":[\"12345678\",\"9ABCDEF0\"]},"
              "\"status\":1,\"ok\":false,\"error\":\"path \\\"C:\\\\x\\\"\\n\\u0001\"}\n");
}

// A failed call carries the reason the library's trace gave, in both styles.
TEST(Reports, AFailedCallShowsItsReason) {
    // The pointer to docs/statuses.md belongs to the human style alone; JSON carries the bare
    // reason.
    cli::Outcome out = read_block_outcome(false);
    out.reason = "the controller did not answer within 2 s";
    EXPECT_EQ(cli::human_report(out),
              "RFReadChar(block=4) -> 1 (failure)\n"
              "  reason: the controller did not answer within 2 s; see docs/statuses.md\n");
    EXPECT_EQ(cli::json_report(out),
              "{\"verb\":\"read\",\"function\":\"RFReadChar\",\"args\":{\"block\":4},"
              "\"status\":1,\"ok\":false,\"reason\":\"the controller did not answer within 2 s\"}"
              "\n");
}

// Without a reason set, the failure is a single line with no empty reason line below it.
TEST(HumanReport, CallResultAndOutputs) {
    EXPECT_EQ(cli::human_report(read_block_outcome(true)),
              "RFReadChar(block=4) -> 0 (success)\n  data: 00112233445566778899AABBCCDDEEFF\n");
    EXPECT_EQ(cli::human_report(read_block_outcome(false)), "RFReadChar(block=4) -> 1 (failure)\n");
}

}  // namespace
