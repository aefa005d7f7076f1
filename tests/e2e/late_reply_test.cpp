// A reply that comes after the 2 s read time-out, against the shipped native library: the frame
// carries no sequence number, so a late reply that arrives during the next call of the same
// command is that call's answer. These tests pin down what a host sees, and that a pause after
// the failed call lets the late reply land on a closed port, emptied by the next open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/e2e/shared_calls.h"
#include "tests/support/test_controller.h"

namespace {

using e2e::shared_calls;

constexpr int kAddr = 1;
// Answered 2.6 s after the request: 0.6 s into the next call when it follows at once.
constexpr const char* kLate = "slow:2600";

class LateReply : public testing::Test {
  protected:
    test_support::TestController sim_;

    bool holds_record(const unsigned char (&record)[14], std::size_t index) {
        const sim::ControllerModel model = sim_->model();  // a copy, taken under the lock
        return std::equal(record, record + 14, model.records().at(index).begin());
    }
    // Record 1 asked for with its reply made late: the call times out and fails.
    void record_1_times_out() {
        sim_->set_fault_once(*sim::parse_fault(kLate));
        unsigned char record[14] = {};
        ASSERT_EQ(
            shared_calls().call<ventrix::CommandId::GetRcdByIndex>(sim_.port(), kAddr, 1, record),
            0);
    }
};

TEST_F(LateReply, IsTakenAsTheAnswerOfTheNextCallOfTheSameCommand) {
    record_1_times_out();
    unsigned char record[14] = {};
    EXPECT_EQ(shared_calls().call<ventrix::CommandId::GetRcdByIndex>(sim_.port(), kAddr, 2, record),
              1);
    EXPECT_TRUE(holds_record(record, 1)) << "record 2 was asked for, record 1 came back";
    EXPECT_FALSE(holds_record(record, 2));
}

TEST_F(LateReply, APauseOfASecondAfterTheFailureLetsTheNextCallGetItsOwn) {
    record_1_times_out();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    unsigned char record[14] = {};
    EXPECT_EQ(shared_calls().call<ventrix::CommandId::GetRcdByIndex>(sim_.port(), kAddr, 2, record),
              1);
    EXPECT_TRUE(holds_record(record, 2));
}

}  // namespace
