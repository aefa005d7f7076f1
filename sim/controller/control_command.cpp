#include "sim/controller/control_command.h"

#include <charconv>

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

std::optional<std::size_t> parse_count(std::string_view text) {
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ControlCommand> parse_control(std::string_view line) {
    using K = ControlCommand::Kind;
    line = trim(line);
    if (line.empty() || line.front() == '#') {
        return ControlCommand{};
    }
    const std::size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view arg =
        space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
    if (word == "fault" || word == "fault-once") {
        const std::optional<Fault> fault = parse_fault(arg);
        if (!fault) {
            return std::nullopt;
        }
        return ControlCommand{word == "fault" ? K::Fault : K::FaultOnce, *fault, 0};
    }
    if (word == "records") {
        const std::optional<std::size_t> count = parse_count(arg);
        if (!count) {
            return std::nullopt;
        }
        return ControlCommand{K::Records, {}, *count};
    }
    if (!arg.empty()) {
        return std::nullopt;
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
    return std::nullopt;
}

}  // namespace sim
