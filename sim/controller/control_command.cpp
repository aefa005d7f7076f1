/*
 * Parses one line of control text into a command value; carrying the command out is left to the
 * caller. The line is trimmed and split at its first blank into a word and an argument. Words that
 * take an argument are handled first, then any leftover argument is refused, and only then are the
 * bare words compared. Words match in lower case only.
 */
#include "sim/controller/control_command.h"

#include <string>
#include <utility>

#include "numbers/number_text.h"
#include "sim/controller/controller_model.h"

namespace sim {
namespace {

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::optional<ControlCommand> refuse(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> parse_record_count(std::string_view text, std::string* error) {
    constexpr std::size_t kMax = ControllerModel::kRecordCapacity;
    const numbers::ParsedNumber parsed =
        numbers::parse_unsigned(text, kMax, numbers::Radix::DecimalOnly);
    // Any outcome other than Ok and NotANumber is reported as out of range.
    if (parsed.outcome == numbers::NumberText::Ok) {
        return static_cast<std::size_t>(parsed.value);
    }
    if (error != nullptr) {
        *error = parsed.outcome == numbers::NumberText::NotANumber
                     ? "records: not a number, expected 0-" + std::to_string(kMax)
                     : "records: out of range 0-" + std::to_string(kMax);
    }
    return std::nullopt;
}

std::optional<ControlCommand> parse_control(std::string_view line, std::string* error) {
    using K = ControlCommand::Kind;
    line = trim(line);
    // Emptiness is tested first because front() needs a character. '#' counts only at the start:
    // "clear # now" is refused, since "# now" is its argument.
    if (line.empty() || line.front() == '#') {
        return ControlCommand{};
    }
    const std::size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    // substr throws when its start is npos, hence the separate case for a lone word. "records  5"
    // splits at index 7, and trimming the rest leaves "5".
    const std::string_view arg =
        space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
    if (word == "fault" || word == "fault-once") {
        // A bare "fault" comes here with an empty argument, and parse_fault decides on it.
        const std::optional<Fault> fault = parse_fault(arg, error);
        if (!fault) {
            return std::nullopt;
        }
        return ControlCommand{word == "fault" ? K::Fault : K::FaultOnce, *fault, 0};
    }
    if (word == "records") {
        const std::optional<std::size_t> count = parse_record_count(arg, error);
        if (!count) {
            return std::nullopt;
        }
        return ControlCommand{K::Records, {}, *count};
    }
    // The words below take no argument, so "reset now" is refused here instead of resetting.
    if (!arg.empty()) {
        return refuse(error, "unknown line");
    }
    if (word == "clear") {
        return ControlCommand{K::Clear, {}, 0};
    }
    if (word == "reset") {
        return ControlCommand{K::Reset, {}, 0};
    }
    if (word == "quit") {
        return ControlCommand{K::Quit, {}, 0};
    }
    return refuse(error, "unknown line");
}

}  // namespace sim
