// fee-bench serve: the bench in one process, with its console in the browser.
#pragma once

#include "tools/bench/console/bench_console.h"

namespace fee_bench::console {

// Starts the bench, prints the console's address and the controller's line, and serves until
// stopped (SIGINT or SIGTERM; on Windows Ctrl+C or the console closing). Returns the exit
// code: 0, 1 when the bench cannot start, 2 for options that exclude each other, a token file
// that holds no token, or a port in use.
int serve_bench(const ServeOptions& options);

}  // namespace fee_bench::console
