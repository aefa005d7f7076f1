/*
 * Checks sim::parse_control, which turns one line of control text into a ControlCommand or refuses
 * it with nullopt. Each test walks a table of lines and names the failing line in its message.
 * Refusals are tried both without the optional error string and with it, where the text must
 * contain the stated reason.
 */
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
    // Runs of spaces and a trailing carriage return are ignored. An empty line or a comment is
    // accepted as Nothing, which is not the same result as nullopt.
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

TEST(ControlCommand, SaysWhyALineIsRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"records 4001", "records: out of range 0-4000"},
        {"records 99999999999999999999999", "records: out of range 0-4000"},
        {"records many", "records: not a number"},
        {"fault corrupt:1000", "corrupt: out of range 0-32"},
        {"stop", "unknown line"},
    };
    for (const auto& [line, says] : cases) {
        std::string error;
        EXPECT_EQ(sim::parse_control(line, &error), std::nullopt) << line;
        EXPECT_NE(error.find(says), std::string::npos) << line << ": " << error;
    }
    // 4000 itself is accepted, so the range named in the refusal includes its upper end.
    EXPECT_EQ(sim::parse_control("records 4000"), (ControlCommand{K::Records, {}, 4000}));
}

}  // namespace
