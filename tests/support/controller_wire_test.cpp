// The controller's wire scenarios (controller_wire.h) against this program's binding: the
// request frame byte for byte, a reply of the length the command's row gives, success, and
// exactly the reply bytes the row hands on in the caller's buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/controller_scenarios.h"
#include "tests/support/controller_wire.h"
#include "tests/support/param_name.h"

namespace controller_test {
namespace {

constexpr std::size_t kReplyPayloadOffset = 8;  // 96 34 55 22, to, from, command, length

// The payload of a reply frame as its length byte gives it; empty for a frame too short.
Bytes payload_of(const Bytes& reply) {
    if (reply.size() < kReplyPayloadOffset + 3 ||
        reply.size() != kReplyPayloadOffset + reply[7] + 3) {
        return {};
    }
    return Bytes(reply.begin() + kReplyPayloadOffset, reply.end() - 3);
}

// The reply bytes the caller's buffer must hold afterwards, as [offset, offset + length) of the
// reply payload: the row's slice or, for a slice read as numbers, the bytes of those numbers
// (which the scenario's call writes back high byte first).
struct HandedOn {
    std::size_t offset;
    std::size_t length;
};

HandedOn handed_on(const ventrix::CommandRow& row) {
    const auto numbers = ventrix::numbers_of(row.out);
    if (numbers.empty()) {
        return {row.out.offset, row.out.length};
    }
    const std::size_t end = numbers.back().offset + numbers.back().width;
    return {numbers.front().offset, end - numbers.front().offset};
}

std::vector<WireScenario> scenarios() {
    std::vector<WireScenario> out;
    for (const WireScenario& s : kWireScenarios) {
        if (ventrix::command_row(s.command).exported || binding_has_internal_commands()) {
            out.push_back(s);
        }
    }
    return out;
}

class ControllerWire : public testing::TestWithParam<WireScenario> {};

TEST_P(ControllerWire, SendsTheFrameAndHandsOnTheReply) {
    const WireScenario& s = GetParam();
    const ventrix::CommandRow& row = ventrix::command_row(s.command);
    const HandedOn h = handed_on(row);
    const auto binding = make_controller_binding();
    ASSERT_NE(binding, nullptr);
    Bytes out(64, kUntouchedByte);
    const ControllerExchange e =
        binding->run([&](int port) { return s.call(binding->calls, port, out.data()); });

    EXPECT_EQ(e.result, 1);
    expect_clean(e);
    ASSERT_EQ(e.requests.size(), 1U);
    EXPECT_EQ(hex(e.requests[0]), s.request);
    ASSERT_EQ(e.replies.size(), 1U);
    const Bytes reply = payload_of(e.replies[0]);
    ASSERT_EQ(reply.size(), row.reply_length) << hex(e.replies[0]);
    ASSERT_LE(h.offset + h.length, reply.size());
    const auto from = reply.begin() + static_cast<std::ptrdiff_t>(h.offset);
    const auto length = static_cast<std::ptrdiff_t>(h.length);
    EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + length)), hex(Bytes(from, from + length)));
    EXPECT_EQ(hex(Bytes(out.begin() + length, out.end())),
              hex(Bytes(out.size() - h.length, kUntouchedByte)))
        << "wrote past what the reply hands on";
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerWire, testing::ValuesIn(scenarios()),
                         test_support::NameFromWhat{});

}  // namespace
}  // namespace controller_test
