#include "tools/bench/console/serve_command.h"

#include <pthread.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "tools/bench/console/bench_console.h"
#include "tools/bench/console/console_server.h"

namespace bench {
namespace {

constexpr const char* kUsage =
    R"(usage: fee-bench serve --dir DIR [--link PATH] [--port N] [--listen ADDR]

Runs the controller simulator and the reader's bench directory DIR in one process, with a
console in the browser at http://ADDR:N/ and the JSON API behind it. Stops on SIGINT or SIGTERM.

  --dir DIR      the reader's bench directory (SIMREADER_DIR of the hosts)
  --link PATH    a symlink to the controller's pseudo-terminal, e.g. $WINEPREFIX/dosdevices/com3
  --device PATH  serve this serial device at 9600 8N1 instead of a pseudo-terminal
  --pace         send every reply byte at the line rate of 9600 8N1
  --state FILE   keep the controller's records, list and clock in FILE across restarts
  --port N       the console's port (default 7480; 0 picks a free one)
  --listen ADDR  the address to serve on (default 127.0.0.1: the console changes device state
                 and has no login, so think twice before serving it beyond this machine)
)";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "fee-bench serve: %s (try --help)\n", message.c_str());
    return 2;
}

std::optional<int> parse_port(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 0 ||
        value > 65535) {
        return std::nullopt;
    }
    return value;
}

// Fills options; an exit code when the command should stop at once.
std::optional<int> parse(std::span<const std::string_view> args, ServeOptions& options) {
    options.port = kDefaultConsolePort;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--pace") {
            options.pace = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            return usage_error("unknown option or missing value: " + std::string(arg));
        }
        const std::string_view value = args[++i];
        if (arg == "--dir") {
            options.dir = value;
        } else if (arg == "--link") {
            options.link = value;
        } else if (arg == "--device") {
            options.device = value;
        } else if (arg == "--state") {
            options.state_file = value;
        } else if (arg == "--listen") {
            options.listen = value;
        } else if (arg == "--port") {
            const std::optional<int> port = parse_port(value);
            if (!port) {
                return usage_error("bad port: " + std::string(value));
            }
            options.port = *port;
        } else {
            return usage_error("unknown option: " + std::string(arg));
        }
    }
    if (options.dir.empty()) {
        return usage_error("--dir is required");
    }
    if (!options.device.empty() && !options.link.empty()) {
        return usage_error("--link is for the pseudo-terminal: a device keeps its own name");
    }
    return std::nullopt;
}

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

int serve_command(std::span<const std::string_view> args) {
    ServeOptions options;
    if (const std::optional<int> done = parse(args, options)) {
        return *done;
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
        std::fprintf(stderr, "fee-bench serve: %s\n", e.what());
        return 1;
    }
}

}  // namespace bench
