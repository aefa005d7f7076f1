// ventrix-sim: the simulated controller on a pseudo-terminal, for tests, demos and desks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "project_version.h"
#include "sim/controller/pty_controller.h"
#include "sim/controller/unique_fd.h"

namespace {

constexpr const char* kUsage = R"(usage: ventrix-sim --pty [options]

Serves a simulated controller on a pseudo-terminal until SIGINT or SIGTERM (exit 0).

  --pty              open the pseudo-terminal and print its slave path on stdout (one line)
  --link PATH        also make a symlink PATH to the slave (kept current, removed at exit),
                     e.g. <dir>/COM7 with VENTRIX_DEVICE_DIR=<dir>, or
                     $WINEPREFIX/dosdevices/com7 for a Windows program under Wine
  --address N|any    the controller's address (decimal or 0x-hex; default 1); "any" answers
                     every address
  --records N        start with N generated records (default 5)
  --log FILE         hex log, one flushed line per frame:
                       req <bytes>  a request      rep <bytes>  the bytes sent back
                       bad <bytes>  rejected input note <text>  what the simulator did
  --fault FAULT      a standing fault on every reply (see below)
  --control PATH     create a FIFO at PATH (removed at exit) and read command lines from it;
                     lines written before a request arrives apply to that request:
                       fault FAULT       standing fault until cleared
                       fault-once FAULT  fault for the next answered request only
                       clear             no faults
                       reset             model and faults as at the start
                       records N         reseed the model with N records
                       quit              exit as on SIGTERM
  --help             this text
  --version          the simulator's version

Faults: )";

struct Options {
    bool pty = false;
    std::string link;
    std::string control;
    sim::PtyOptions controller;
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "ventrix-sim: %s (try --help)\n", message.c_str());
    return 2;
}

std::optional<std::size_t> parse_count(std::string_view text) {
    const auto command = sim::parse_control("records " + std::string(text));
    return command ? std::optional<std::size_t>(command->count) : std::nullopt;
}

// Fills options from argv; returns an exit code when the program should stop at once.
std::optional<int> parse_args(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s\n", kUsage, sim::fault_syntax().c_str());
            return 0;
        }
        if (arg == "--version") {
            std::printf("ventrix-sim %s\n", FEE_PROJECT_VERSION);
            return 0;
        }
        if (arg == "--pty") {
            options.pty = true;
            continue;
        }
        if (i + 1 >= argc) {
            return usage_error("unknown option or missing value: " + std::string(arg));
        }
        const std::string_view value = argv[++i];
        if (arg == "--link") {
            options.link = value;
        } else if (arg == "--control") {
            options.control = value;
        } else if (arg == "--log") {
            options.controller.log_path = value;
        } else if (arg == "--address") {
            const auto address = sim::parse_address(value);
            if (!address) {
                return usage_error("bad address: " + std::string(value));
            }
            options.controller.address = *address;
        } else if (arg == "--fault") {
            const auto fault = sim::parse_fault(value);
            if (!fault) {
                return usage_error("bad fault: " + std::string(value));
            }
            options.controller.standing_fault = *fault;
        } else if (arg == "--records") {
            const auto count = parse_count(value);
            if (!count) {
                return usage_error("bad record count: " + std::string(value));
            }
            options.controller.seed_records = *count;
        } else {
            return usage_error("unknown option: " + std::string(arg));
        }
    }
    if (!options.pty) {
        return usage_error("--pty is required");
    }
    return std::nullopt;
}

// The control FIFO, opened for reading without waiting for a writer; a writer of our own keeps
// it from reporting end-of-file each time a client closes its end.
struct ControlFifo {
    std::string path;
    sim::UniqueFd reader;
    sim::UniqueFd keeper;

    explicit ControlFifo(std::string p) : path(std::move(p)) {
        ::unlink(path.c_str());
        if (mkfifo(path.c_str(), 0600) != 0) {
            throw std::runtime_error("cannot create FIFO " + path + ": " + std::strerror(errno));
        }
        reader = sim::UniqueFd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        keeper = sim::UniqueFd(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!reader || !keeper) {
            throw std::runtime_error("cannot open FIFO " + path + ": " + std::strerror(errno));
        }
    }
    ~ControlFifo() { ::unlink(path.c_str()); }
    ControlFifo(const ControlFifo&) = delete;
    ControlFifo& operator=(const ControlFifo&) = delete;
};

int serve(Options& options, const sigset_t& stop_signals) {
    std::optional<ControlFifo> fifo;
    if (!options.control.empty()) {
        fifo.emplace(options.control);
        options.controller.control_fd = fifo->reader.get();
    }
    // Signals are blocked in every thread and taken here, so `quit` can raise one too.
    options.controller.on_quit = [] { kill(getpid(), SIGTERM); };
    sim::PtyController controller(options.controller);
    if (!options.link.empty()) {
        controller.link(options.link);
    }
    std::printf("%s\n", controller.slave_path().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop_signals, &signal);
    controller.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> done = parse_args(argc, argv, options)) {
        return *done;
    }
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    try {
        return serve(options, stop_signals);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ventrix-sim: %s\n", e.what());
        return 1;
    }
}
