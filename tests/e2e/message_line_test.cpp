// The shared library shows a message as a host's terminal sees it: one line of the caption and
// the text, as the words stand.
#include <gtest/gtest.h>

#include "tests/e2e/shared_calls.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_controller.h"

namespace {

TEST(MessageLine, ARefusedListShowsItsWordsOnOneLine) {
    const test_support::TestController sim;
    const unsigned char entries[51 * VENTRIX_ENTRY_SIZE] = {};
    const test_support::StderrCapture err;
    EXPECT_EQ(e2e::shared_calls().call<ventrix::CommandId::AddList>(sim.port(), 1, entries, 51), 0);
    EXPECT_EQ(err.text(), "错误信息: 名单过长，每次最多下载50个名单!\n");
}

}  // namespace
