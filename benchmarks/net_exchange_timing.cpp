// A counters read over a mapped port, against the floor a bare socket client sets: the same
// connect, the same bytes written (for rfc2217://, the library's Telnet greeting and the
// request), a read of the whole reply and a close. Against the simulator listening on loopback
// and against ser2net in front of its pseudo-terminal, both schemes, in one run; the two
// clients alternate call by call so a change in load hits both alike. Then what opening a
// port costs: the library's open (its connect; the negotiation is sent with the request and
// never waited for) beside pyserial's RFC 2217 open against the same ser2net. Not pass/fail.
//
//   net_exchange_timing [--count N] [--opens N] [--no-pyserial]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/latency_stats.h"
#include "controller/com_port.h"
#include "controller/port_map.h"
#include "controller/telnet_codec.h"
#include "controller/ventrix.h"
#include "sim/controller/pty_controller.h"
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

bool library_exchange() {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    return Pelmora_GetRcdTotalNum(kPort, 1, &a, &b, &c) == 1;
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
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        row.failures += library_exchange() ? 0 : 1;
        lib.push_back(us_since(start));
        start = Clock::now();
        row.failures += bare_exchange(e, request) ? 0 : 1;
        bare.push_back(us_since(start));
    }
    row.library = benchmarks::summarize(lib);
    row.floor = benchmarks::summarize(bare);
    return row;
}

// The library's own open and close, as an exchange makes them; failed opens are counted.
benchmarks::Distribution library_opens(const std::string& url, int count, int& failed) {
    set_map(url);
    std::vector<double> opens;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const bool ok = ventrix::ComOpen(kPort).ok();
        opens.push_back(us_since(start));
        failed += ok ? 0 : 1;
        if (ok) {
            ventrix::ComClose();
        }
    }
    return benchmarks::summarize(opens);
}

// pyserial times its own opens (serial_for_url) and prints the median in microseconds.
double pyserial_open_us(const std::string& url, int count) {
    const std::string script =
        "import serial, statistics, sys, time\n"
        "t = []\n"
        "for _ in range(int(sys.argv[2])):\n"
        "    s = time.monotonic()\n"
        "    p = serial.serial_for_url(sys.argv[1], baudrate=9600, timeout=2)\n"
        "    t.append(time.monotonic() - s)\n"
        "    p.close()\n"
        "print(statistics.median(t) * 1e6)\n";
    const test_support::ProcessResult r = test_support::run_process(
        {"/usr/bin/python3", "-c", script, url + "?ign_set_control", std::to_string(count)});
    return r.exit_status == 0 ? std::atof(r.out.c_str()) : -1.0;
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
        } else {
            std::fprintf(stderr,
                         "usage: net_exchange_timing [--count N] [--opens N] [--no-pyserial]\n");
            return 2;
        }
    }
    std::vector<Row> rows;
    for (const char* scheme : {"tcp", "rfc2217"}) {
        sim::PtyOptions options;
        options.listen = std::string(scheme) + "://127.0.0.1:0";
        sim::PtyController sim(options);
        rows.push_back(measure(std::string("simulator ") + scheme, sim.slave_path(), count));
    }
    sim::PtyController pty;
    const std::string dir = "/tmp/net-exchange-timing-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    benchmarks::Distribution ours;
    int failed_opens = 0;
    double theirs = -1.0;
    std::string telnet_url;
    {
        test_support::Ser2netServer raw(dir, pty.slave_path(), "tcp");
        rows.push_back(measure("ser2net tcp", raw.url(), count));
    }
    {
        test_support::Ser2netServer s(dir, pty.slave_path(), "rfc2217");
        rows.push_back(measure("ser2net rfc2217", s.url(), count));
        ours = library_opens(s.url(), opens, failed_opens);
        if (pyserial) {
            theirs = pyserial_open_us(s.url(), opens);
        }
    }
    std::filesystem::remove_all(dir);

    std::printf("%-18s %12s %12s %8s %8s\n", "counters read", "library us", "floor us", "ratio",
                "failed");
    for (const Row& r : rows) {
        std::printf("%-18s %12.1f %12.1f %8.3f %8zu\n", r.what.c_str(), r.library.median,
                    r.floor.median, r.library.median / r.floor.median, r.failures);
    }
    std::printf("(medians of %d calls each, p99 library/floor:", count);
    for (const Row& r : rows) {
        std::printf(" %.0f/%.0f", r.library.p99, r.floor.p99);
    }
    std::printf(")\n\nRFC 2217 open against ser2net, median of %d:\n", opens);
    std::printf("  library (connect; negotiation sent with the request) %10.1f us, %d failed\n",
                ours.median, failed_opens);
    if (theirs >= 0) {
        std::printf("  pyserial serial_for_url(...?ign_set_control)         %10.1f us\n", theirs);
    }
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
