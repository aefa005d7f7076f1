// `fee-bench serve`: the bench in one process, with its console in the browser.
#pragma once

#include <span>
#include <string_view>

namespace bench {

// The console's port when --port is not given.
inline constexpr int kDefaultConsolePort = 7480;

// args are the words after "serve". Serves until SIGINT or SIGTERM; returns the exit code
// (0, 1 when the bench cannot start, 2 for bad arguments).
int serve_command(std::span<const std::string_view> args);

}  // namespace bench
