/*
 * Blocks SIGINT and SIGTERM, then takes one with sigwait. Both steps use the same set; a signal
 * arriving between them stays pending and ends the wait at once.
 */
#include <pthread.h>

#include <csignal>

#include "tools/bench/console/stop_signals.h"

namespace fee_bench::console {
namespace {

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StopSignals::wait() {
    const sigset_t set = stop_set();
    int signal = 0;
    sigwait(&set, &signal);
}

}  // namespace fee_bench::console
