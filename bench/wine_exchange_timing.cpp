// Times the measured exchange through the shipped Ventrix.dll under Wine (Google Benchmark is
// native only). The responder runs natively (bench-responder) behind a dosdevices COM link.
//
//   wine_exchange_timing --dll PATH --port N --count N [--stamps FILE]
//                        [--silent-port N --silent-count N]
//
// Then times the same exchange written directly on the Win32 calls, call by call: the floor
// under Wine. Prints one "key value" line per figure. With --stamps (the responder's reply
// times), the latency from the last reply byte written to the exported call's return is paired
// up exchange by exchange: Wine's performance counter runs on the clock the responder stamps
// with (CLOCK_MONOTONIC_RAW), so the two processes' times compare directly.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/latency_stats.h"
#include "bench/measured_exchange.h"
#include "controller/exports.h"
#include "controller/frame.h"

namespace {

using GetRcdByIndexFn = int(VENTRIX_CALL*)(int, int, int, unsigned char*);

// Each warm-up exchange also leaves a stamp at the responder, so the pairing in time_answering has
// to allow for this many stamps ahead of the timed ones.
constexpr int kWarmUp = 5;

struct Args {
    std::string dll = "Ventrix.dll";
    std::string stamps;
    int port = 0;
    int count = 1000;
    int silent_port = 0;
    int silent_count = 0;
};

// Options come in name and value pairs. The loop stops before a last name without a value, and the
// parity test at the end catches it: argc counts the program name, so "--port 5 --count" gives 4
// and is refused. Text that is no number becomes 0 through atoi, which the port and count tests
// refuse as well.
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
    // "/tmp/s.txt" becomes "Z:\tmp\s.txt"; relative paths and paths already in Windows form were
    // returned unchanged above.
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
    // Whole seconds and the remaining ticks are converted apart, because ticks times 1e9 would
    // overflow 64 bits after about 15 minutes of a 10 MHz counter. At that rate 25,000,001 ticks
    // give 2 s plus 5,000,001 ticks, so 2,500,000,100 ns.
    return t / frequency * 1'000'000'000 + t % frequency * 1'000'000'000 / frequency;
}

bool record_matches(const unsigned char* record) {
    return std::memcmp(record, bench::kReplyPayload.data() + bench::kRecordOffset,
                       bench::kRecordLength) == 0;
}

// Reads the responder's stamps, waiting briefly for the last one to be written.
std::vector<std::int64_t> read_stamps(const std::string& path, std::size_t expected) {
    std::vector<std::int64_t> stamps;
    // Up to 200 tries with 5 ms between them, so about a second at least before giving up. Each
    // try reads the file again from its start into an emptied list, and a file that cannot be
    // opened counts as no stamps yet. After the last try the list may still be shorter than
    // expected.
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

int time_answering(GetRcdByIndexFn get, const Args& a) {
    unsigned char record[bench::kRecordLength];
    for (int i = 0; i < kWarmUp; ++i) {
        if (get(a.port, bench::kAddress, bench::kIndex, record) != 1) {
            std::fprintf(stderr, "warm-up exchange %d failed\n", i);
            return 1;
        }
    }
    // Both vectors get their full size before the clock starts, so no allocation falls inside a
    // timed exchange.
    std::vector<std::int64_t> returned(static_cast<std::size_t>(a.count));
    std::vector<double> each_us(static_cast<std::size_t>(a.count));
    const std::int64_t start = now_ns();
    for (int i = 0; i < a.count; ++i) {
        const std::int64_t t0 = now_ns();
        const int rc = get(a.port, bench::kAddress, bench::kIndex, record);
        // Taken before the record is compared, so the check stays out of this exchange's own time
        // and out of the reply latency.
        returned[i] = now_ns();
        if (rc != 1 || !record_matches(record)) {
            std::fprintf(stderr, "exchange %d failed\n", i);
            return 1;
        }
        each_us[i] = static_cast<double>(returned[i] - t0) / 1000.0;
    }
    // The mean spans the whole loop, record checks and clock reads included, so it can lie
    // slightly above the average of the single times.
    const double mean_us = static_cast<double>(now_ns() - start) / 1000.0 / a.count;
    const bench::Distribution each = bench::summarize(each_us);
    std::printf("exchanges %d\n", a.count);
    std::printf("exchange_mean_us %.2f\n", mean_us);
    std::printf("exchange_median_us %.2f\n", each.median);
    std::printf("exchange_max_us %.2f\n", each.max);
    std::printf("pct_of_wire %.4f\n", mean_us / 1000.0 / bench::kWireMs * 100.0);
    if (!a.stamps.empty()) {
        // The warm-up replies were stamped too, so the wait is for them and the timed ones
        // together: 1005 stamps for 1000 exchanges.
        const auto replies = read_stamps(windows_path(a.stamps), kWarmUp + returned.size());
        const auto latencies = bench::pair_latencies_us(replies, kWarmUp, returned);
        if (latencies.empty()) {
            std::fprintf(stderr, "%zu reply stamps for %zu exchanges: cannot pair them\n",
                         replies.size(), kWarmUp + returned.size());
            return 1;
        }
        const bench::Distribution d = bench::summarize(latencies);
        std::printf("reply_to_return_median_us %.2f\n", d.median);
        std::printf("reply_to_return_p99_us %.2f\n", d.p99);
        std::printf("reply_to_return_max_us %.2f\n", d.max);
        std::printf("replies_over_2ms %zu\n", d.above_target);
    }
    return 0;
}

// The floor under Wine: the same exchange written directly on the Win32 calls, with only the
// settings that matter (9600 8N1, the read time-out, one purge of both buffers). Each call is
// timed on its own, to show where an exchange under Wine spends its time.
constexpr const char* kWin32Steps[] = {"CreateFileA",     "GetCommState", "SetCommState",
                                       "SetCommTimeouts", "PurgeComm",    "WriteFile",
                                       "ReadFile",        "CloseHandle"};
// Sizes both the sums and the time marks. The names must stay in the order in which win32_exchange
// makes the calls, since a step is matched to its name by index alone.
constexpr int kWin32StepCount = sizeof kWin32Steps / sizeof kWin32Steps[0];

// Adds the duration of each call to step_us instead of overwriting it, so the caller can divide
// the sums by the number of exchanges. A failed open adds nothing.
bool win32_exchange(const std::string& device, const unsigned char* request,
                    double (&step_us)[kWin32StepCount]) {
    // One mark more than there are steps: step i lasts from t[i] to t[i + 1], so WriteFile, step
    // 5, lies between t[5] and t[6].
    std::int64_t t[kWin32StepCount + 1];
    t[0] = now_ns();
    // Share mode 0 opens the port exclusively, so the handle must be closed before the next
    // exchange can open it.
    HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    t[1] = now_ns();
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DCB dcb{};
    // GetCommState needs the length filled in first. It then loads the current settings, so the
    // fields not set below keep their values.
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
    // In field order: no limit between bytes, no read time per byte, a fixed total for the whole
    // read, then 100 ms per byte written and no fixed write part. A 10-byte write would thus get
    // 1000 ms.
    COMMTIMEOUTS timeouts{0, 0, static_cast<DWORD>(bench::kReadTimeoutMs), 100, 0};
    SetCommTimeouts(h, &timeouts);
    t[4] = now_ns();
    PurgeComm(h, PURGE_TXCLEAR | PURGE_RXCLEAR);
    t[5] = now_ns();
    DWORD n = 0;
    const bool wrote = WriteFile(h, request, bench::kRequestFrameLength, &n, nullptr) != 0;
    t[6] = now_ns();
    unsigned char reply[bench::kReplyFrameLength];
    const bool read = ReadFile(h, reply, sizeof reply, &n, nullptr) != 0;
    t[7] = now_ns();
    CloseHandle(h);
    t[8] = now_ns();
    for (int i = 0; i < kWin32StepCount; ++i) {
        step_us[i] += static_cast<double>(t[i + 1] - t[i]) / 1000.0;
    }
    // A read that times out still succeeds, only with fewer bytes, so the count has to be compared
    // too. It is tested before check_reply, which therefore never sees a partly filled buffer. n
    // holds the read count here, since ReadFile overwrote the one from WriteFile.
    return wrote && read && n == sizeof reply &&
           ventrix::check_reply(reply, bench::kCommand, bench::kReplyPayloadLength) ==
               ventrix::ReplyVerdict::Ok;
}

int time_win32_floor(const Args& a) {
    unsigned char request[bench::kRequestFrameLength];
    ventrix::build_frame(bench::kAddress, ventrix::kHostAddress, bench::kCommand,
                         bench::kRequestPayload.data(),
                         static_cast<std::uint8_t>(bench::kRequestPayload.size()), request);
    const std::string device = "\\\\.\\COM" + std::to_string(a.port);
    double step_us[kWin32StepCount] = {};
    const std::int64_t start = now_ns();
    for (int i = 0; i < a.count; ++i) {
        if (!win32_exchange(device, request, step_us)) {
            std::fprintf(stderr, "Win32 floor exchange %d failed\n", i);
            return 1;
        }
    }
    // Includes the reply check and the loop itself, so it comes out a little above the sum of the
    // steps printed below.
    std::printf("win32_floor_mean_us %.2f\n",
                static_cast<double>(now_ns() - start) / 1000.0 / a.count);
    for (int i = 0; i < kWin32StepCount; ++i) {
        std::printf("win32_%s_us %.2f\n", kWin32Steps[i], step_us[i] / a.count);
    }
    return 0;
}

// Here 0 is the expected result, and any other ends the run as an error. The count must be above
// zero because the mean divides by it; main checks that before calling.
int time_silent(GetRcdByIndexFn get, const Args& a) {
    double worst = 0.0;
    double total = 0.0;
    for (int i = 0; i < a.silent_count; ++i) {
        unsigned char record[bench::kRecordLength];
        const std::int64_t t0 = now_ns();
        const int rc = get(a.silent_port, bench::kAddress, bench::kIndex, record);
        const double ms = static_cast<double>(now_ns() - t0) / 1e6;
        if (rc != 0) {
            std::fprintf(stderr, "a silent controller gave a successful exchange\n");
            return 1;
        }
        worst = ms > worst ? ms : worst;
        total += ms;
    }
    std::printf("silent_exchanges %d\n", a.silent_count);
    std::printf("silent_mean_ms %.2f\n", total / a.silent_count);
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
    // The detour through void* keeps compilers from warning about a cast between unlike function
    // types.
    auto get = reinterpret_cast<GetRcdByIndexFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "Pelmora_GetRcdByIndex")));
    if (get == nullptr) {
        std::fprintf(stderr, "Pelmora_GetRcdByIndex is not exported\n");
        return 1;
    }
    std::printf("wire_ms %.3f\n", bench::kWireMs);
    // Must come before the floor, which uses the same port: the floor's replies would add stamps
    // that belong to no timed exchange. A failure in one stage skips the later ones and becomes
    // the exit code.
    int rc = time_answering(get, a);
    if (rc == 0) {
        rc = time_win32_floor(a);
    }
    if (rc == 0 && a.silent_port > 0 && a.silent_count > 0) {
        rc = time_silent(get, a);
    }
    std::fflush(stdout);
    return rc;
}
