// Times the measured exchange through the shipped Ventrix.dll under Wine (Google Benchmark is
// native only). The responder runs natively (bench-responder) behind a dosdevices COM link.
//
//   wine_exchange_timing --dll PATH --port N --count N [--stamps FILE]
//                        [--silent-port N --silent-count N]
//
// Beside it, in turns, times the same exchange written directly on the Win32 calls, call by
// call: the floor under Wine. Prints one "key value" line per figure. With --stamps (the
// responder's reply times), the latency from the last reply byte written to the exported call's
// return is paired up exchange by exchange: Wine's performance counter runs on the clock the
// responder stamps with (CLOCK_MONOTONIC_RAW), so the two processes' times compare directly.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/latency_stats.h"
#include "benchmarks/measured_exchange.h"
#include "controller/frame.h"
#include "controller/ventrix.h"

namespace {

using GetRcdByIndexFn = int(VENTRIX_CALL*)(int, int, int, unsigned char*);

constexpr int kWarmUp = 5;

struct Args {
    std::string dll = "Ventrix.dll";
    std::string stamps;
    int port = 0;
    int count = 1000;
    int silent_port = 0;
    int silent_count = 0;
};

bool parse(int argc, char** argv, Args& a) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--dll") {
            a.dll = value;
        } else if (key == "--stamps") {
            a.stamps = value;
        } else if (key == "--port") {
            a.port = std::atoi(value);
        } else if (key == "--count") {
            a.count = std::atoi(value);
        } else if (key == "--silent-port") {
            a.silent_port = std::atoi(value);
        } else if (key == "--silent-count") {
            a.silent_count = std::atoi(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && a.port > 0 && a.count > 0;
}

// A Unix path reaches the Windows side through drive Z:, the root of the Unix tree.
std::string windows_path(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return path;
    }
    std::string w = "Z:" + path;
    for (char& c : w) {
        c = c == '/' ? '\\' : c;
    }
    return w;
}

std::int64_t now_ns() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const std::int64_t t = c.QuadPart;
    return t / frequency * 1'000'000'000 + t % frequency * 1'000'000'000 / frequency;
}

bool record_matches(const unsigned char* record) {
    return std::memcmp(record, benchmarks::kReplyPayload.data() + benchmarks::kRecordOffset,
                       benchmarks::kRecordLength) == 0;
}

// Reads the responder's stamps, waiting briefly for the last one to be written.
std::vector<std::int64_t> read_stamps(const std::string& path, std::size_t expected) {
    std::vector<std::int64_t> stamps;
    for (int attempt = 0; attempt < 200; ++attempt) {
        stamps.clear();
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            long long v = 0;
            while (std::fscanf(f, "%lld", &v) == 1) {
                stamps.push_back(v);
            }
            std::fclose(f);
        }
        if (stamps.size() >= expected) {
            break;
        }
        Sleep(5);
    }
    return stamps;
}

// The times of one exchange: its start, when its read returned (for the DLL, when the call
// returned: its read is not exported) and its end.
struct Sample {
    std::int64_t start;
    std::int64_t read_returned;
    std::int64_t end;
};

bool dll_exchange(GetRcdByIndexFn get, int port, Sample& s) {
    unsigned char record[benchmarks::kRecordLength];
    s.start = now_ns();
    const int rc = get(port, benchmarks::kAddress, benchmarks::kIndex, record);
    s.read_returned = s.end = now_ns();
    return rc == 1 && record_matches(record);
}

// The floor under Wine: the same exchange written directly on the Win32 calls, with only the
// settings that matter (9600 8N1, the read time-out, one purge of both buffers). Each call is
// timed on its own, to show where an exchange under Wine spends its time.
constexpr const char* kWin32Steps[] = {"CreateFileA",     "GetCommState", "SetCommState",
                                       "SetCommTimeouts", "PurgeComm",    "WriteFile",
                                       "ReadFile",        "CloseHandle"};
constexpr int kWin32StepCount = sizeof kWin32Steps / sizeof kWin32Steps[0];

struct Win32Floor {
    std::string device;
    unsigned char request[benchmarks::kRequestFrameLength];
    double step_us[kWin32StepCount] = {};
};

bool win32_exchange(Win32Floor& f, Sample& s) {
    std::int64_t t[kWin32StepCount + 1];
    t[0] = now_ns();
    HANDLE h = CreateFileA(f.device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    t[1] = now_ns();
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(h, &dcb);
    t[2] = now_ns();
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    SetCommState(h, &dcb);
    t[3] = now_ns();
    COMMTIMEOUTS timeouts{0, 0, static_cast<DWORD>(benchmarks::kReadTimeoutMs), 100, 0};
    SetCommTimeouts(h, &timeouts);
    t[4] = now_ns();
    PurgeComm(h, PURGE_TXCLEAR | PURGE_RXCLEAR);
    t[5] = now_ns();
    DWORD n = 0;
    const bool wrote = WriteFile(h, f.request, sizeof f.request, &n, nullptr) != 0;
    t[6] = now_ns();
    unsigned char reply[benchmarks::kReplyFrameLength];
    const bool read = ReadFile(h, reply, sizeof reply, &n, nullptr) != 0;
    t[7] = now_ns();
    CloseHandle(h);
    t[8] = now_ns();
    for (int i = 0; i < kWin32StepCount; ++i) {
        f.step_us[i] += static_cast<double>(t[i + 1] - t[i]) / 1000.0;
    }
    s = {t[0], t[7], t[8]};
    return wrote && read && n == sizeof reply &&
           ventrix::check_reply(reply, benchmarks::kCommand, benchmarks::kReplyPayloadLength) ==
               ventrix::FrameVerdict::Ok;
}

// Prints the per-exchange times of one series and, when paired, its reply latencies.
void print_series(const char* prefix, const char* latency_name, const std::vector<Sample>& s,
                  const std::vector<double>& latencies) {
    std::vector<double> each_us;
    double total_us = 0.0;
    for (const Sample& x : s) {
        each_us.push_back(static_cast<double>(x.end - x.start) / 1000.0);
        total_us += each_us.back();
    }
    const double mean_us = total_us / static_cast<double>(s.size());
    const benchmarks::Distribution each = benchmarks::summarize(each_us);
    std::printf("%s_mean_us %.2f\n", prefix, mean_us);
    std::printf("%s_median_us %.2f\n", prefix, each.median);
    std::printf("%s_p99_us %.2f\n", prefix, each.p99);
    std::printf("%s_max_us %.2f\n", prefix, each.max);
    std::printf("%s_pct_of_wire %.4f\n", prefix, mean_us / 1000.0 / benchmarks::kWireMs * 100.0);
    if (!latencies.empty()) {
        const benchmarks::Distribution d = benchmarks::summarize(latencies);
        std::printf("%s_%s_median_us %.2f\n", prefix, latency_name, d.median);
        std::printf("%s_%s_p99_us %.2f\n", prefix, latency_name, d.p99);
        std::printf("%s_%s_max_us %.2f\n", prefix, latency_name, d.max);
        std::printf("%s_replies_over_2ms %zu\n", prefix, d.above_target);
    }
}

// Our DLL and the Win32 floor in pairs, one call of each in an order drawn at random, so a
// change in machine load hits both alike and neither keeps the quieter moments.
int time_answering(GetRcdByIndexFn get, const Args& a) {
    Win32Floor floor;
    floor.device = "\\\\.\\COM" + std::to_string(a.port);
    ventrix::build_frame(benchmarks::kAddress, ventrix::kHostAddress, benchmarks::kCommand,
                         benchmarks::kRequestPayload.data(),
                         static_cast<std::uint8_t>(benchmarks::kRequestPayload.size()),
                         floor.request);
    Sample s{};
    for (int i = 0; i < kWarmUp; ++i) {
        if (!dll_exchange(get, a.port, s)) {
            std::fprintf(stderr, "warm-up exchange %d failed\n", i);
            return 1;
        }
    }
    std::minstd_rand coin(static_cast<std::uint32_t>(now_ns()));
    std::vector<Sample> dll;
    std::vector<Sample> win32;
    std::vector<std::int64_t> returned;  // every exchange in order, to pair with the replies
    std::vector<bool> by_dll;
    while (static_cast<int>(dll.size()) < a.count) {
        const bool dll_first = (coin() & 1U) != 0;
        for (int k = 0; k < 2; ++k) {
            const bool ours = (k == 0) == dll_first;
            if (!(ours ? dll_exchange(get, a.port, s) : win32_exchange(floor, s))) {
                std::fprintf(stderr, "%s exchange failed\n", ours ? "DLL" : "Win32 floor");
                return 1;
            }
            (ours ? dll : win32).push_back(s);
            returned.push_back(s.read_returned);
            by_dll.push_back(ours);
        }
    }
    std::vector<double> dll_latency;
    std::vector<double> win32_latency;
    if (!a.stamps.empty()) {
        const auto replies = read_stamps(windows_path(a.stamps), kWarmUp + returned.size());
        const auto latencies = benchmarks::pair_latencies_us(replies, kWarmUp, returned);
        if (latencies.empty()) {
            std::fprintf(stderr, "%zu reply stamps for %zu exchanges: cannot pair them\n",
                         replies.size(), kWarmUp + returned.size());
            return 1;
        }
        for (std::size_t i = 0; i < latencies.size(); ++i) {
            (by_dll[i] ? dll_latency : win32_latency).push_back(latencies[i]);
        }
    }
    std::printf("exchanges %d\n", a.count);
    print_series("dll", "reply_to_return", dll, dll_latency);
    print_series("win32", "reply_to_read", win32, win32_latency);
    for (int i = 0; i < kWin32StepCount; ++i) {
        std::printf("win32_step_%s_us %.2f\n", kWin32Steps[i], floor.step_us[i] / a.count);
    }
    return 0;
}

int time_silent(GetRcdByIndexFn get, const Args& a) {
    double worst = 0.0;
    double best = 1e9;
    double total = 0.0;
    for (int i = 0; i < a.silent_count; ++i) {
        unsigned char record[benchmarks::kRecordLength];
        const std::int64_t t0 = now_ns();
        const int rc = get(a.silent_port, benchmarks::kAddress, benchmarks::kIndex, record);
        const double ms = static_cast<double>(now_ns() - t0) / 1e6;
        if (rc != 0) {
            std::fprintf(stderr, "a silent controller gave a successful exchange\n");
            return 1;
        }
        worst = std::max(worst, ms);
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("silent_exchanges %d\n", a.silent_count);
    std::printf("silent_mean_ms %.2f\n", total / a.silent_count);
    std::printf("silent_min_ms %.2f\n", best);
    std::printf("silent_max_ms %.2f\n", worst);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    if (!parse(argc, argv, a)) {
        std::fprintf(stderr,
                     "usage: wine_exchange_timing --dll PATH --port N --count N [--stamps FILE]"
                     " [--silent-port N --silent-count N]\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA(windows_path(a.dll).c_str());
    if (dll == nullptr) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", a.dll.c_str(), GetLastError());
        return 1;
    }
    auto get = reinterpret_cast<GetRcdByIndexFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "Pelmora_GetRcdByIndex")));
    if (get == nullptr) {
        std::fprintf(stderr, "Pelmora_GetRcdByIndex is not exported\n");
        return 1;
    }
    std::printf("wire_ms %.3f\n", benchmarks::kWireMs);
    int rc = time_answering(get, a);
    if (rc == 0 && a.silent_port > 0 && a.silent_count > 0) {
        rc = time_silent(get, a);
    }
    std::fflush(stdout);
    return rc;
}
