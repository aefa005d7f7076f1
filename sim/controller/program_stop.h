// How a serving program (the simulator, the bench console) is told to stop: SIGINT or SIGTERM
// on POSIX; Ctrl+C, Ctrl+Break or the console closing on Windows. The simulator's `quit` control
// line asks the same way.
#pragma once

namespace sim {

// Call before any thread starts: on POSIX the stop signals are blocked in every thread and
// taken by wait_for_stop alone.
void prepare_for_stop();
// Returns once a stop is asked for.
void wait_for_stop();
// Asks for a stop, from any thread.
void request_stop();
// How a person asks for a stop here, for a program's help: "SIGINT or SIGTERM", "Ctrl+C".
const char* stop_words();

}  // namespace sim
