// One whole exchange with the controller (open, configure, purge, write, read, validate,
// close) against an instantly answering responder on a pseudo-terminal: our shared library,
// the same exchange with libserial and directly on termios (the floor), all on the same
// pseudo-terminal in the same run. The wire time of the exchange at 9600 baud is the scale
// every figure is compared with; a silent controller shows what the read time-out costs. The
// library's ratio to the floor comes from calls paired one by one, in an order drawn at random.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/bench_clock.h"
#include "benchmarks/instant_responder.h"
#include "benchmarks/latency_stats.h"
#include "benchmarks/measured_exchange.h"
#include "benchmarks/reference_exchanges.h"
#include "controller/com_port.h"

namespace {

using benchmarks::ExchangeResult;
using benchmarks::PtyResponder;

constexpr int kAnsweringPort = 91;
constexpr int kSilentPort = 92;

using GetRcdByIndexFn = int (*)(int, int, int, unsigned char*);

// The responders, their device names and the shared library, made once for every benchmark.
struct Environment {
    std::string dir;
    std::unique_ptr<PtyResponder> answering;
    std::unique_ptr<PtyResponder> silent;
    std::string answering_path;
    void* library = nullptr;
    GetRcdByIndexFn get_rcd_by_index = nullptr;
    std::string error;

    ~Environment() {
        answering.reset();
        silent.reset();
        if (!dir.empty()) {
            rmdir(dir.c_str());
        }
    }
};

std::unique_ptr<PtyResponder> start_responder(Environment& e, bool silent, int port) {
    benchmarks::ResponderOptions options;
    options.silent = silent;
    auto r = PtyResponder::start(options, e.error);
    if (r && !r->link(e.dir + "/COM" + std::to_string(port), e.error)) {
        r.reset();
    }
    return r;
}

void set_up(Environment& e) {
    const char* tmp = getenv("TMPDIR");
    std::string templ =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ventrix-bench-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        e.error = "mkdtemp failed";
        return;
    }
    e.dir = templ;
    // The library opens <VENTRIX_DEVICE_DIR>/COM<n>.
    setenv("VENTRIX_DEVICE_DIR", e.dir.c_str(), 1);
    e.answering = start_responder(e, false, kAnsweringPort);
    e.silent = start_responder(e, true, kSilentPort);
    if (!e.answering || !e.silent) {
        return;
    }
    e.answering_path = e.dir + "/COM" + std::to_string(kAnsweringPort);
    e.library = dlopen(VENTRIX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (e.library == nullptr) {
        e.error = dlerror();
        return;
    }
    e.get_rcd_by_index =
        reinterpret_cast<GetRcdByIndexFn>(dlsym(e.library, "Pelmora_GetRcdByIndex"));
    if (e.get_rcd_by_index == nullptr) {
        e.error = "Pelmora_GetRcdByIndex not exported";
    }
}

Environment& env() {
    static Environment e;
    static const bool ready = (set_up(e), true);
    (void)ready;
    return e;
}

// The responder's time stamp of the last reply is taken just after its write returns, which
// may be a moment after the host already has the bytes: wait for it before pairing.
std::vector<std::int64_t> reply_times_for(const PtyResponder& r, std::size_t expected) {
    const std::int64_t give_up = benchmarks::now_ns() + 100'000'000;
    while (r.replies_sent() < expected && benchmarks::now_ns() < give_up) {
        usleep(100);
    }
    return r.reply_times();
}

// Runs one exchange per iteration and reports, beside the time per exchange, its share of the
// wire time and the distribution of "last reply byte written" to "read returned".
template <typename OneExchange>
void measure(benchmark::State& state, OneExchange one) {
    PtyResponder& r = *env().answering;
    std::vector<std::int64_t> host;
    host.reserve(1 << 16);
    const std::size_t first = r.replies_sent();
    const std::int64_t start = benchmarks::now_ns();
    while (state.KeepRunning()) {
        const ExchangeResult result = one();
        if (!result.valid) {
            state.SkipWithError("the exchange did not return a valid reply");
            return;
        }
        host.push_back(result.read_returned_ns);
    }
    const double per_exchange_ms =
        static_cast<double>(benchmarks::now_ns() - start) / 1e6 / static_cast<double>(host.size());
    const auto latencies =
        benchmarks::pair_latencies_us(reply_times_for(r, first + host.size()), first, host);
    if (latencies.empty()) {
        state.SkipWithError("responder replies and host exchanges do not pair up");
        return;
    }
    const benchmarks::Distribution d = benchmarks::summarize(latencies);
    state.counters["wire_ms"] = benchmarks::kWireMs;
    state.counters["pct_of_wire"] = per_exchange_ms / benchmarks::kWireMs * 100.0;
    state.counters["reply_latency_median_us"] = d.median;
    state.counters["reply_latency_p99_us"] = d.p99;
    state.counters["reply_latency_max_us"] = d.max;
    state.counters["replies_over_2ms"] = static_cast<double>(d.above_target);
}

// One exchange through the shipped library's export; "read returned" is when the call returned,
// so the latency also holds the validation and the close.
ExchangeResult library_exchange(const Environment& e) {
    unsigned char record[benchmarks::kRecordLength] = {};
    ExchangeResult result;
    result.valid =
        e.get_rcd_by_index(kAnsweringPort, benchmarks::kAddress, benchmarks::kIndex, record) == 1;
    result.read_returned_ns = benchmarks::now_ns();
    result.valid =
        result.valid && std::equal(record, record + benchmarks::kRecordLength,
                                   benchmarks::kReplyPayload.begin() + benchmarks::kRecordOffset);
    return result;
}

void BM_Ventrix(benchmark::State& state) {
    Environment& e = env();
    measure(state, [&e] { return library_exchange(e); });
}

// The same code linked statically, step by step, to time exactly when our read returns.
void BM_VentrixReadLatency(benchmark::State& state) {
    measure(state, [] {
        ExchangeResult result;
        if (!ventrix::ComOpen(kAnsweringPort).ok()) {
            return result;
        }
        std::uint8_t reply[benchmarks::kReplyFrameLength] = {};
        const bool moved =
            ventrix::ComWrite(benchmarks::measured_request(), benchmarks::kRequestFrameLength)
                .ok() &&
            ventrix::ComRead(reply, benchmarks::kReplyFrameLength).status !=
                ventrix::PortStatus::Failed;
        result.read_returned_ns = benchmarks::now_ns();
        result.valid = moved && benchmarks::reply_is_valid(reply);
        ventrix::ComClose();
        return result;
    });
}

void BM_TermiosFloor(benchmark::State& state) {
    const std::string& path = env().answering_path;
    measure(state, [&path] { return benchmarks::termios_exchange(path); });
}

#ifdef BENCH_HAVE_LIBSERIAL
void BM_LibSerial(benchmark::State& state) {
    const std::string& path = env().answering_path;
    measure(state, [&path] { return benchmarks::libserial_exchange(path); });
}
#endif

// The library against the floor, call by call: each iteration makes one exchange of each, the
// order drawn at random, so that neither side keeps the quieter moments or the terminal's
// faster mode. The ratio is the repetition's: the library's summed time over the floor's.
void BM_PairedLibraryToFloor(benchmark::State& state) {
    Environment& e = env();
    std::minstd_rand coin(std::random_device{}());
    std::vector<double> library_us;
    std::vector<double> floor_us;
    const auto timed = [](std::vector<double>& into, auto exchange) {
        const std::int64_t t0 = benchmarks::now_ns();
        const bool valid = exchange().valid;
        into.push_back(static_cast<double>(benchmarks::now_ns() - t0) / 1e3);
        return valid;
    };
    const auto library = [&e] { return library_exchange(e); };
    const auto floor = [&e] { return benchmarks::termios_exchange(e.answering_path); };
    while (state.KeepRunning()) {
        const bool library_first = (coin() & 1U) != 0;
        const bool valid = library_first ? timed(library_us, library) && timed(floor_us, floor)
                                         : timed(floor_us, floor) && timed(library_us, library);
        if (!valid) {
            state.SkipWithError("the exchange did not return a valid reply");
            return;
        }
    }
    double library_total = 0.0;
    double floor_total = 0.0;
    for (std::size_t i = 0; i < library_us.size(); ++i) {
        library_total += library_us[i];
        floor_total += floor_us[i];
    }
    const benchmarks::Distribution lib = benchmarks::summarize(library_us);
    const benchmarks::Distribution flo = benchmarks::summarize(floor_us);
    state.counters["ratio"] = library_total / floor_total;
    // What the library adds to each call: steadier than the ratio when the floor's own time
    // moves with the machine's load.
    state.counters["extra_us"] =
        (library_total - floor_total) / static_cast<double>(library_us.size());
    state.counters["library_median_us"] = lib.median;
    state.counters["library_p99_us"] = lib.p99;
    state.counters["floor_median_us"] = flo.median;
    state.counters["floor_p99_us"] = flo.p99;
}

// A controller that never answers: the exchange must fail after the 2000 ms read time-out.
void BM_VentrixSilent(benchmark::State& state) {
    Environment& e = env();
    double worst_ms = 0.0;
    double best_ms = 1e9;
    double total_ms = 0.0;
    while (state.KeepRunning()) {
        unsigned char record[benchmarks::kRecordLength] = {};
        // The deadline runs on the monotonic clock: time it on the same one.
        const auto t0 = std::chrono::steady_clock::now();
        const int rc =
            e.get_rcd_by_index(kSilentPort, benchmarks::kAddress, benchmarks::kIndex, record);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        if (rc != 0) {
            state.SkipWithError("a silent controller gave a successful exchange");
            return;
        }
        worst_ms = std::max(worst_ms, ms);
        best_ms = std::min(best_ms, ms);
        total_ms += ms;
    }
    state.counters["over_timeout_mean_ms"] =
        total_ms / static_cast<double>(state.iterations()) - benchmarks::kReadTimeoutMs;
    state.counters["over_timeout_max_ms"] = worst_ms - benchmarks::kReadTimeoutMs;
    state.counters["over_timeout_min_ms"] = best_ms - benchmarks::kReadTimeoutMs;
}

// Each silent exchange costs two seconds: BENCH_SILENT_ITERATIONS (default 3) says how many.
int silent_iterations() {
    const char* text = getenv("BENCH_SILENT_ITERATIONS");
    const int n = text != nullptr ? std::atoi(text) : 3;
    return n > 0 ? n : 1;
}

}  // namespace

BENCHMARK(BM_Ventrix)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VentrixReadLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);
#ifdef BENCH_HAVE_LIBSERIAL
BENCHMARK(BM_LibSerial)->UseRealTime()->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_TermiosFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairedLibraryToFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VentrixSilent)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(silent_iterations());

int main(int argc, char** argv) {
#ifndef BENCH_HAVE_LIBSERIAL
    std::fprintf(stderr, "libserial was not found at build time: BM_LibSerial is skipped\n");
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!env().error.empty()) {
        std::fprintf(stderr, "exchange_bench: %s\n", env().error.c_str());
        return 1;
    }
    char wire[32];
    std::snprintf(wire, sizeof wire, "%.3f", benchmarks::kWireMs);
    benchmark::AddCustomContext("wire_time_ms_at_9600_baud", wire);
    benchmark::AddCustomContext("responder_pty", env().answering->slave_path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
