// Counters reads through the shipped Ventrix.dll under Wine over one mapped port, which
// VENTRIX_PORTS maps (run-wine-net-bench.sh maps it to ser2net's raw or RFC 2217 accepter in
// front of the simulator), after a few calls not counted. Prints the median, p99 and max in
// microseconds, and the failed calls.
//
//   wine_net_timing --dll PATH --port N --count N
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchmarks/latency_stats.h"
#include "controller/ventrix.h"

namespace {

using TotalFn = int(VENTRIX_CALL*)(int, int, unsigned*, unsigned*, unsigned*);

double now_us() {
    static const double per_us = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1e6;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / per_us;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dll = "Ventrix.dll";
    int count = 200;
    int port = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--dll") {
            dll = argv[i + 1];
        } else if (key == "--count") {
            count = std::atoi(argv[i + 1]);
        } else if (key == "--port") {
            port = std::atoi(argv[i + 1]);
        }
    }
    HMODULE module = LoadLibraryA(dll.c_str());
    const auto total = module == nullptr ? nullptr
                                         : reinterpret_cast<TotalFn>(reinterpret_cast<void*>(
                                               GetProcAddress(module, "Pelmora_GetRcdTotalNum")));
    if (total == nullptr) {
        std::fprintf(stderr, "wine_net_timing: %s does not load or export the counters read\n",
                     dll.c_str());
        return 1;
    }
    constexpr int kWarmUp = 3;
    std::vector<double> took;
    int failed = 0;
    for (int i = -kWarmUp; i < count; ++i) {
        unsigned a = 0;
        unsigned b = 0;
        unsigned c = 0;
        const double start = now_us();
        const bool ok = total(port, 1, &a, &b, &c) == 1;
        if (i >= 0) {
            failed += ok ? 0 : 1;
            took.push_back(now_us() - start);
        }
    }
    const benchmarks::Distribution d = benchmarks::summarize(took);
    std::printf("COM%d p50_us %.1f p99_us %.1f max_us %.1f failed %d of %d\n", port, d.median,
                d.p99, d.max, failed, count);
    return 0;
}
