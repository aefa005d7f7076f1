// The line and the control input a controller's options ask for, as this system offers them:
// on POSIX every kind; on Windows a TCP listener only, with no control input.
#pragma once

#include <memory>

#include "sim/controller/control_source.h"
#include "sim/controller/controller_server.h"
#include "sim/controller/line.h"

namespace sim {

// Throws std::invalid_argument for a listen address that is no TCP URL, or for a line this
// system cannot serve; what the line's constructor throws otherwise.
std::unique_ptr<Line> open_line(const ServeOptions& options);
// Nothing when no control input is asked for. Throws std::invalid_argument where this system
// has none, or what the input's constructor throws.
std::unique_ptr<ControlSource> open_control(const ServeOptions& options);

}  // namespace sim
