// A counters read over a mapped port, against the floor a bare socket client sets: the same
// connect, the same bytes written (for rfc2217://, the library's Telnet greeting and the
// request), a read of the whole reply and a close. Against the simulator listening on loopback
// and against ser2net in front of its pseudo-terminal, both schemes, in one run. The two
// clients are paired call by call in an order drawn at random for each pair: a ser2net
// connection takes one of two very different times, and a fixed order can lock each client
// onto one of them. The floor sends the request at once; the library first waits for bytes
// the server holds from before the call (its connect's purge), so the difference is what the
// purge costs. Then one whole counters read through ser2net's RFC 2217 port, the library's
// call beside the same open, write, read and close with pyserial; and how soon ser2net hands
// bytes its line received while no client was connected to a new connection, the measure the
// purge's wait rests on. Not pass/fail.
//
//   net_exchange_timing [--count N] [--opens N] [--no-pyserial] [--library PATH]
//
// --library: the counters reads through that shared library (dlopen) instead of the static
// core linked in, e.g. a build of another version for a before-and-after.
// --count: pairs for each row (default 300), and the library's whole calls in the pyserial
// comparison; --opens: pyserial's whole calls there (default 10; each takes most of a second).
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/latency_stats.h"
#include "controller/port_map.h"
#include "controller/telnet_codec.h"
#include "controller/ventrix.h"
#include "sim/controller/controller_server.h"
#include "tests/support/child_process.h"
#include "tests/support/ser2net_server.h"

namespace {

namespace telnet = ventrix::telnet;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPort = 7;
const Bytes kRequest = {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x36, 0x00, 0x00, 0x00, 0x83};
constexpr std::size_t kReplySize = 22;

double us_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The bytes the library writes for one counters read on this scheme.
Bytes wire_request(ventrix::PortScheme scheme) {
    if (scheme == ventrix::PortScheme::Tcp) {
        return kRequest;
    }
    telnet::Options options;
    Bytes out(telnet::kGreetingSize + 2 * kRequest.size());
    std::size_t n = telnet::client_greeting(options, out.data());
    n += telnet::escape(kRequest.data(), kRequest.size(), out.data() + n);
    out.resize(n);
    return out;
}

// The floor: connect, write, read until the reply's data bytes are in, close.
bool bare_exchange(const ventrix::Endpoint& e, const Bytes& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(e.port);
    inet_pton(AF_INET, e.host, &a.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(request.size());
    telnet::Decoder decoder;
    std::size_t data = 0;
    while (ok && data < kReplySize) {
        std::uint8_t buffer[512];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        ok = n > 0;
        for (ssize_t i = 0; ok && i < n; ++i) {
            data += e.scheme == ventrix::PortScheme::Tcp ||
                    decoder.feed(buffer[i]) == telnet::Decoder::Got::Data;
        }
    }
    close(fd);
    return ok;
}

// The counters read the library rows time: the linked core's, or a loaded library's.
decltype(&Pelmora_GetRcdTotalNum) g_total = &Pelmora_GetRcdTotalNum;

bool library_exchange() {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    return g_total(kPort, 1, &a, &b, &c) == 1;
}

void set_map(const std::string& url) {
    setenv("VENTRIX_PORTS", ("COM" + std::to_string(kPort) + "=" + url).c_str(), 1);
}

struct Row {
    std::string what;
    benchmarks::Distribution library;
    benchmarks::Distribution floor;
    std::size_t failures = 0;
};

Row measure(const std::string& what, const std::string& url, int count) {
    ventrix::Endpoint e;
    ventrix::parse_url(url.c_str(), e);
    set_map(url);
    const Bytes request = wire_request(e.scheme);
    std::vector<double> lib;
    std::vector<double> bare;
    Row row{what, {}, {}, 0};
    std::minstd_rand coin(std::random_device{}());
    const auto timed_library = [&] {
        const auto start = Clock::now();
        row.failures += library_exchange() ? 0 : 1;
        lib.push_back(us_since(start));
    };
    const auto timed_floor = [&] {
        const auto start = Clock::now();
        row.failures += bare_exchange(e, request) ? 0 : 1;
        bare.push_back(us_since(start));
    };
    for (int i = 0; i < count; ++i) {
        if ((coin() & 1U) != 0) {
            timed_library();
            timed_floor();
        } else {
            timed_floor();
            timed_library();
        }
    }
    row.library = benchmarks::summarize(lib);
    row.floor = benchmarks::summarize(bare);
    return row;
}

// How long after the connect ser2net's raw accepter hands on bytes its line received while
// no client was connected: a terminal pair of its own, 30 bytes written before each connect.
benchmarks::Distribution held_bytes_delay(const std::string& dir, int count, int& missing) {
    int master = -1;
    int slave = -1;
    char name[64] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        missing = count;
        return {};
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::vector<double> delays;
    {
        test_support::Ser2netServer s(dir, name, "tcp");
        ventrix::Endpoint e;
        ventrix::parse_url(s.url().c_str(), e);
        const Bytes held(30, 0x55);
        for (int i = 0; i < count; ++i) {
            [[maybe_unused]] const ssize_t w = write(master, held.data(), held.size());
            usleep(20000);  // written well before the connect, as a late reply would be
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(e.port);
            inet_pton(AF_INET, e.host, &a.sin_addr);
            const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            const auto start = Clock::now();
            pollfd p{fd, POLLIN, 0};
            std::uint8_t buffer[64];
            if (connected && poll(&p, 1, 1000) == 1 && recv(fd, buffer, sizeof buffer, 0) > 0) {
                delays.push_back(us_since(start));
            } else {
                ++missing;
            }
            close(fd);
            usleep(20000);  // ser2net closes its line
        }
    }
    close(slave);
    close(master);
    return benchmarks::summarize(delays);
}

// The library's whole counters read, count times; failed calls are counted.
benchmarks::Distribution library_calls(const std::string& url, int count, int& failed) {
    set_map(url);
    std::vector<double> calls;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        failed += library_exchange() ? 0 : 1;
        calls.push_back(us_since(start));
    }
    return benchmarks::summarize(calls);
}

// The same whole call with pyserial, timed by itself: open (serial_for_url), write the
// request, read the 22 reply bytes, close. Prints the median and the p99 in microseconds and
// the number of short replies.
struct PyserialCalls {
    double median_us = -1.0;
    double p99_us = -1.0;
    int failed = 0;
};

PyserialCalls pyserial_calls(const std::string& url, int count) {
    const std::string script =
        "import serial, sys, time\n"
        "request, t, failed = bytes.fromhex(sys.argv[3]), [], 0\n"
        "for _ in range(int(sys.argv[2])):\n"
        "    s = time.monotonic()\n"
        "    p = serial.serial_for_url(sys.argv[1], baudrate=9600, timeout=2)\n"
        "    p.write(request)\n"
        "    failed += len(p.read(22)) != 22\n"
        "    p.close()\n"
        "    t.append(time.monotonic() - s)\n"
        "t.sort()\n"
        "n = len(t)\n"
        "median = t[n // 2] if n % 2 else (t[n // 2 - 1] + t[n // 2]) / 2\n"
        "print(median * 1e6, t[min(n - 1, n * 99 // 100)] * 1e6, failed)\n";
    std::string hex;
    for (const std::uint8_t b : kRequest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    const test_support::ProcessResult r = test_support::run_process(
        {"/usr/bin/python3", "-c", script, url + "?ign_set_control", std::to_string(count), hex});
    PyserialCalls out;
    if (r.exit_status == 0) {
        std::sscanf(r.out.c_str(), "%lf %lf %d", &out.median_us, &out.p99_us, &out.failed);
    }
    return out;
}

int run(int argc, char** argv) {
    int count = 300;
    int opens = 10;
    bool pyserial = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--count" && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (arg == "--opens" && i + 1 < argc) {
            opens = std::atoi(argv[++i]);
        } else if (arg == "--no-pyserial") {
            pyserial = false;
        } else if (arg == "--library" && i + 1 < argc) {
            void* lib = dlopen(argv[++i], RTLD_NOW | RTLD_LOCAL);
            void* total = lib == nullptr ? nullptr : dlsym(lib, "Pelmora_GetRcdTotalNum");
            if (total == nullptr) {
                std::fprintf(stderr, "net_exchange_timing: %s: %s\n", argv[i], dlerror());
                return 1;
            }
            g_total = reinterpret_cast<decltype(&Pelmora_GetRcdTotalNum)>(total);
        } else {
            std::fprintf(stderr,
                         "usage: net_exchange_timing [--count N] [--opens N] "
                         "[--no-pyserial] [--library PATH]\n");
            return 2;
        }
    }
    std::vector<Row> rows;
    for (const char* scheme : {"tcp", "rfc2217"}) {
        sim::ServeOptions options;
        options.listen = std::string(scheme) + "://127.0.0.1:0";
        sim::ControllerServer sim(options);
        rows.push_back(measure(std::string("simulator ") + scheme, sim.line_address(), count));
    }
    sim::ControllerServer pty;
    const std::string dir = "/tmp/net-exchange-timing-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    benchmarks::Distribution ours;
    int failed_calls = 0;
    PyserialCalls theirs;
    {
        test_support::Ser2netServer raw(dir, pty.line_address(), "tcp");
        rows.push_back(measure("ser2net tcp", raw.url(), count));
    }
    {
        test_support::Ser2netServer s(dir, pty.line_address(), "rfc2217");
        rows.push_back(measure("ser2net rfc2217", s.url(), count));
        ours = library_calls(s.url(), count, failed_calls);
        if (pyserial) {
            theirs = pyserial_calls(s.url(), opens);
        }
    }
    int missing = 0;
    const benchmarks::Distribution held = held_bytes_delay(dir, opens * 5, missing);
    std::filesystem::remove_all(dir);

    std::printf("%-18s %12s %12s %12s %12s %8s %8s\n", "counters read", "library us", "library p99",
                "floor us", "floor p99", "ratio", "failed");
    for (const Row& r : rows) {
        std::printf("%-18s %12.1f %12.1f %12.1f %12.1f %8.3f %8zu\n", r.what.c_str(),
                    r.library.median, r.library.p99, r.floor.median, r.floor.p99,
                    r.library.median / r.floor.median, r.failures);
    }
    std::printf("(%d pairs each, in random order; ratio of the medians)\n", count);
    std::printf("ser2net rfc2217 / tcp through the library: p50 %.3f, p99 %.3f\n\n",
                rows[3].library.median / rows[2].library.median,
                rows[3].library.p99 / rows[2].library.p99);
    std::printf("one whole counters read through ser2net rfc2217 (median, p99):\n");
    std::printf("  library Pelmora_GetRcdTotalNum, %4d calls     %10.1f us %10.1f us, %d failed\n",
                count, ours.median, ours.p99, failed_calls);
    if (theirs.median_us >= 0) {
        std::printf(
            "  pyserial open, write, read, close, %4d calls  %10.1f us %10.1f us, %d failed\n",
            opens, theirs.median_us, theirs.p99_us, theirs.failed);
    }
    std::printf(
        "held bytes handed on by ser2net after the connect: p50 %.1f us, p99 %.1f us, "
        "max %.1f us (%zu connections, %d without)\n",
        held.median, held.p99, held.max, held.count, missing);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "net_exchange_timing: %s\n", e.what());
        return 1;
    }
}
