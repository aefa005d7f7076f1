// How the line monitor is told to stop: SIGINT or SIGTERM on POSIX, Ctrl+C, Ctrl+Break or the
// console closing on Windows. The monitor looks at the flag between its waits.
#pragma once

namespace ventrix_cli {

void watch_for_stop();
bool stop_requested();

}  // namespace ventrix_cli
