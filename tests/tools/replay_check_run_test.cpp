// ventrix-cli replay-check's exit statuses and what it prints, on capture files in a directory
// of the test's own: 0 for the same runs, 1 for runs that differ, 2 for a file or a command line
// refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/file_text.h"
#include "tests/support/request_frame.h"
#include "tests/support/temp_dir.h"
#include "tools/ventrix/replay_check_command.h"

namespace {

using test_support::hex;
using test_support::request_frame;

// Calls run_replay_check in this process with its own string streams, so each case checks the
// returned status and the printed text without starting the tool. A refused input must give 2,
// which keeps it apart from the 1 of two readable runs that differ.
TEST(ReplayCheckRun, ExitsZeroWhenTheSameOneWhenTheyDifferTwoWhenRefused) {
    test_support::TempDir dir;
    // A reply has the two address bytes the other way round from a request: 0xFF in byte 4 and
    // 0x01 in byte 5. The call sets only the first, so byte 5 is changed afterwards.
    test_support::Bytes reply = request_frame(0xFF, 0x38, {0x00});
    reply[5] = 0x01;
    const std::string request = "0.000 > " + hex(request_frame(0x01, 0x38, {0, 0, 0})) + "\n";
    test_support::write_file(dir.file("a"),
                             "ventrix-capture 1\n" + request + "0.010 < " + hex(reply) + "\n");
    // The same request with no reply record, which turns the call's verdict into "no reply".
    test_support::write_file(dir.file("b"), "ventrix-capture 1\n" + request);
    test_support::write_file(dir.file("cut"), "ventrix-capture 1\n0.000 > 96");
    struct Run {
        std::vector<std::string> args;
        int status;
        const char* shows;
    };
    const std::vector<Run> runs = {
        {{dir.file("a"), "--against", dir.file("a")}, 0, "1 call in"},
        {{dir.file("a"), "--against", dir.file("b")},
         1,
         "call 1 Pelmora_DelAllRcd: verdict \"ok\" against \"no reply\""},
        {{dir.file("a"), "--against", dir.file("cut")}, 2, "cut: line 2: the line has no end"},
        {{dir.file("a"), "--against", dir.file("missing")}, 2, "cannot be opened"},
        {{dir.file("a")}, 2, "--against are required"},
        {{dir.file("a"), "--against", dir.file("a"), "--margin", "soon"}, 2, "milliseconds"},
    };
    for (const Run& r : runs) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(ventrix_cli::run_replay_check(r.args, out, err), r.status) << r.shows;
        // Both streams are searched as one, so a case does not fix which of them carries its text.
        EXPECT_NE((out.str() + err.str()).find(r.shows), std::string::npos)
            << out.str() << err.str();
    }
}

}  // namespace
