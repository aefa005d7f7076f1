#include "sim/controller/control_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using sim::ControlCommand;
using sim::Fault;
using sim::FaultKind;
using K = ControlCommand::Kind;

TEST(ControlCommand, ParsesEachCommand) {
    const std::vector<std::pair<std::string, ControlCommand>> cases = {
        {"fault cut:5", {K::Fault, {FaultKind::Cut, 5}, 0}},
        {"fault-once silence", {K::FaultOnce, {FaultKind::Silence, 0}, 0}},
        {"  fault   slow:2500 \r", {K::Fault, {FaultKind::Slow, 2500}, 0}},
        {"clear", {K::Clear, {}, 0}},
        {"reset", {K::Reset, {}, 0}},
        {"records 0", {K::Records, {}, 0}},
        {"records 120", {K::Records, {}, 120}},
        {"quit", {K::Quit, {}, 0}},
        {"", {K::Nothing, {}, 0}},
        {"# a comment", {K::Nothing, {}, 0}},
    };
    for (const auto& [line, command] : cases) {
        EXPECT_EQ(sim::parse_control(line), command) << line;
    }
}

TEST(ControlCommand, RefusesWhatItDoesNotKnow) {
    for (const char* line : {"fault", "fault cut", "fault explode", "records", "records -1",
                             "records many", "clear now", "quit 1", "stop", "FAULT cut:5"}) {
        EXPECT_EQ(sim::parse_control(line), std::nullopt) << line;
    }
}

}  // namespace
