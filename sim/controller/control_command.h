// The text commands that steer a running simulator, one per line:
//   fault FAULT | fault-once FAULT | clear | reset | records N | quit
#pragma once

#include <cstddef>
#include <optional>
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

// nullopt for a line that is none of the commands.
std::optional<ControlCommand> parse_control(std::string_view line);

}  // namespace sim
