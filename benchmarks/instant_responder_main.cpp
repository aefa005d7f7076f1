// bench-responder: the instantly answering responder as a program of its own, for hosts in
// another process (the timing program under Wine reaches it through a dosdevices link).
//
//   bench-responder --link PATH [--silent] [--stamps FILE]
//
// Prints "ready <slave path>" once PATH points at the pseudo-terminal, serves until SIGTERM or
// SIGINT, then removes PATH. Exits with 3 when PATH already exists (another responder's port):
// a caller then tries another port number. With --stamps, the time each reply's last byte was
// written (CLOCK_MONOTONIC_RAW nanoseconds, one line per reply) is appended to FILE.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "benchmarks/instant_responder.h"

namespace {

constexpr int kLinkTaken = 3;

struct Args {
    std::string link;
    std::string stamps;
    bool silent = false;
};

bool parse(int argc, char** argv, Args& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--silent") {
            args.silent = true;
        } else if (arg == "--link" && i + 1 < argc) {
            args.link = argv[++i];
        } else if (arg == "--stamps" && i + 1 < argc) {
            args.stamps = argv[++i];
        } else {
            return false;
        }
    }
    return !args.link.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: %s --link PATH [--silent] [--stamps FILE]\n", argv[0]);
        return 2;
    }
    // Block the stop signals before the serving thread starts, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    benchmarks::ResponderOptions options;
    options.silent = args.silent;
    if (!args.stamps.empty()) {
        options.stamps_fd =
            open(args.stamps.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (options.stamps_fd < 0) {
            std::perror(args.stamps.c_str());
            return 1;
        }
    }
    std::string error;
    auto responder = benchmarks::PtyResponder::start(options, error);
    if (!responder) {
        std::fprintf(stderr, "bench-responder: %s\n", error.c_str());
        return 1;
    }
    if (!responder->link(args.link, error)) {
        const bool taken = errno == EEXIST;
        std::fprintf(stderr, "bench-responder: %s\n", error.c_str());
        return taken ? kLinkTaken : 1;
    }
    std::printf("ready %s\n", responder->slave_path().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stop, &sig);
    std::fprintf(stderr, "bench-responder: %zu requests, %zu replies\n", responder->requests_seen(),
                 responder->replies_sent());
    responder.reset();
    if (options.stamps_fd >= 0) {
        close(options.stamps_fd);
    }
    return 0;
}
