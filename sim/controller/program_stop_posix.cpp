#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include "sim/controller/program_stop.h"

namespace sim {
namespace {

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

void prepare_for_stop() {
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void wait_for_stop() {
    const sigset_t signals = stop_signals();
    int signal = 0;
    sigwait(&signals, &signal);
}

void request_stop() {
    kill(getpid(), SIGTERM);
}

const char* stop_words() {
    return "SIGINT or SIGTERM";
}

}  // namespace sim
