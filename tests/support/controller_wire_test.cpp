// The controller's wire scenarios (controller_wire.h) against this program's binding: the
// request and the reply frames byte for byte, a reply of the length the command's row gives,
// success, and exactly the scenario's bytes handed on in the caller's buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/controller_scenarios.h"
#include "tests/support/controller_wire.h"
#include "tests/support/param_name.h"

namespace controller_test {

// Shown by GoogleTest in place of the scenario's bytes.
void PrintTo(const WireScenario& s, std::ostream* out) {
    *out << s.what;
}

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
    const auto binding = make_controller_binding();
    ASSERT_NE(binding, nullptr);
    Bytes out(64, kUntouchedByte);
    const ControllerExchange e =
        binding->run([&](int port) { return s.call(binding->calls, port, out.data()); },
                     row.write_only ? OnTheLine::RequestOnly : OnTheLine::Exchange);

    EXPECT_EQ(e.result, 1);
    expect_clean(e);
    ASSERT_EQ(e.requests.size(), 1U);
    EXPECT_EQ(hex(e.requests[0]), s.request);
    if (row.write_only) {
        EXPECT_TRUE(e.replies.empty());
        return;
    }
    ASSERT_EQ(e.replies.size(), 1U);
    EXPECT_EQ(hex(e.replies[0]), s.reply);
    ASSERT_EQ(payload_of(e.replies[0]).size(), row.reply_length) << hex(e.replies[0]);
    const std::string_view handed_on = s.handed_on;
    const std::size_t length = (handed_on.size() + 1) / 3;  // "AB CD": two digits and a blank
    EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length))),
              handed_on);
    EXPECT_EQ(hex(Bytes(out.begin() + static_cast<std::ptrdiff_t>(length), out.end())),
              hex(Bytes(out.size() - length, kUntouchedByte)))
        << "wrote past what the reply hands on";
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerWire, testing::ValuesIn(scenarios()),
                         test_support::NameFromWhat{});

}  // namespace
}  // namespace controller_test
