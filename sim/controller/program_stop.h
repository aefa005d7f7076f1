// How the simulator program is told to stop: SIGINT or SIGTERM on POSIX; Ctrl+C, Ctrl+Break or
// the console closing on Windows. A `quit` control line asks the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Call before any thread starts: on POSIX the stop signals are blocked in every thread and
// taken by wait_for_stop alone.
void prepare_for_stop();
// Returns once a stop is asked for.
void wait_for_stop();
// Asks for a stop, from any thread.
void request_stop();

// Why option cannot be used on this system (an option that needs a terminal, a FIFO or a
// link); nothing when it can.
std::optional<std::string> option_unavailable(std::string_view option);

}  // namespace sim
