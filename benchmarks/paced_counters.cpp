// How long a counters read (0x36: an 11-byte request, a 22-byte reply) takes through the
// shipped libventrix.so against the simulated controller with --pace: at least the 33 bytes'
// wire time at 9600 8N1 (34.4 ms), and it should be at most a few ms more. Not pass/fail.
//
//   paced_counters [--reads N] [--no-pace]
//
// The simulator runs in this process; VENTRIX_SIM_REACH=linked-pair puts it on a socat pair,
// tcp or rfc2217 behind a port mapped to it on loopback.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "benchmarks/latency_stats.h"
#include "sim/controller/wire_pace.h"
#include "tests/support/test_controller.h"

namespace {

using CountersFn = int (*)(int, int, unsigned*, unsigned*, unsigned*);

constexpr std::size_t kExchangeBytes = 11 + 22;

struct Args {
    int reads = 50;
    bool pace = true;
};

bool parse(int argc, char** argv, Args& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--reads" && i + 1 < argc) {
            args.reads = std::atoi(argv[++i]);
        } else if (arg == "--no-pace") {
            args.pace = false;
        } else {
            return false;
        }
    }
    return args.reads > 0;
}

int run(int argc, char** argv) {
    Args args;
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: paced_counters [--reads N] [--no-pace]\n");
        return 2;
    }
    void* library = dlopen(VENTRIX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "paced_counters: %s\n", dlerror());
        return 1;
    }
    const auto counters = reinterpret_cast<CountersFn>(dlsym(library, "Pelmora_GetRcdTotalNum"));
    sim::ServeOptions options;
    options.pace = args.pace;
    test_support::TestController sim(7, options);

    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < args.reads; ++i) {
        unsigned records = 0, fees = 0, list = 0;
        const auto start = std::chrono::steady_clock::now();
        const int ok = counters(sim.port(), 1, &records, &fees, &list);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        failed += ok == 1 ? 0 : 1;
        ms.push_back(took.count());
    }
    const benchmarks::Distribution d = benchmarks::summarize(ms);
    const double wire_ms =
        std::chrono::duration<double, std::milli>(sim::wire_time(kExchangeBytes)).count();
    const char* env_reach = std::getenv("VENTRIX_SIM_REACH");
    const std::string reach = env_reach == nullptr || *env_reach == '\0' ? "own pty" : env_reach;
    std::printf("reach %s, pace %s, %d counters reads (%d failed)\n", reach.c_str(),
                args.pace ? "on" : "off", args.reads, failed);
    std::printf("wire_ms %.2f\nmin_ms %.2f\nmedian_ms %.2f\np99_ms %.2f\nmax_ms %.2f\n", wire_ms,
                *std::min_element(ms.begin(), ms.end()), d.median, d.p99, d.max);
    std::printf("median_over_wire_ms %.2f\nmax_over_wire_ms %.2f\n", d.median - wire_ms,
                d.max - wire_ms);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "paced_counters: %s\n", e.what());
        return 1;
    }
}
