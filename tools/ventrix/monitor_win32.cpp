/*
 * Refuses to monitor on Windows: it prints one line to stderr and returns 2.
 */
#include <cstdio>

#include "tools/ventrix/monitor.h"

namespace ventrix_cli {

int run_monitor(const MonitorOptions&) {
    std::fputs("ventrix-cli monitor: the line monitor runs on Linux only\n", stderr);
    return 2;
}

}  // namespace ventrix_cli
