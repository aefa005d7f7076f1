// The text commands that steer a running simulator, one per line:
//   fault FAULT | fault-once FAULT | clear | reset | records N | quit
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sim/controller/faults.h"

namespace sim {

struct ControlCommand {
    enum class Kind : std::uint8_t {
        Nothing,    // a blank line or a # comment
        Fault,      // a standing fault, until cleared
        FaultOnce,  // a fault for the next exchange only
        Clear,      // no faults
        Reset,      // the model and the faults as at the start
        Records,    // the model reseeded with count records
        Quit,
    };
    Kind kind = Kind::Nothing;
    Fault fault;
    std::size_t count = 0;
    bool operator==(const ControlCommand&) const = default;
};

// nullopt for a line that is none of the commands, with the reason in *error when given (for
// a number out of range, the range).
std::optional<ControlCommand> parse_control(std::string_view line, std::string* error = nullptr);
// A record count for `records N` and --records: 0 to the model's capacity.
std::optional<std::size_t> parse_record_count(std::string_view text, std::string* error = nullptr);

}  // namespace sim
