#include "tools/bench/console/serve_command.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "tools/bench/console/console_server.h"

namespace bench {
namespace {

int serve(const ServeOptions& options, const sigset_t& stop_signals) {
    BenchConsole console(options);
    ConsoleServer server(console);
    const int port = server.start(options.listen, options.port);
    std::printf("fee-bench: console on http://%s:%d/\n", options.listen.c_str(), port);
    std::printf("fee-bench: controller on %s%s%s\n", console.line_path().c_str(),
                options.link.empty() ? "" : ", linked at ", options.link.c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop_signals, &signal);
    server.stop();
    console.stop();
    return 0;
}

}  // namespace

int serve_bench(const ServeOptions& options) {
    if (!options.device.empty() && !options.link.empty()) {
        std::fputs("fee-bench: --link is for the pseudo-terminal: a device keeps its own name\n",
                   stderr);
        return 2;
    }
    // Blocked in every thread started from here on, and taken by sigwait.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    try {
        return serve(options, stop_signals);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fee-bench: %s\n", e.what());
        return 1;
    }
}

}  // namespace bench
