// A linked pseudo-terminal pair made by socat, the software stand-in for a null-modem cable
// between two serial devices: the simulator serves one end as a device (--device), a host
// opens the other. For tests; socat (Debian package socat) must be on the PATH.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

class LinkedPair {
  public:
    // Makes the pair with its two ends as links in dir: dir/sim-end and dir/host-end.
    explicit LinkedPair(const std::string& dir)
        : sim_end_(dir + "/sim-end"), host_end_(dir + "/host-end") {
        std::vector<std::string> args{"socat", "pty,raw,echo=0,link=" + sim_end_,
                                      "pty,raw,echo=0,link=" + host_end_};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start socat (Debian package socat)");
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(ready(sim_end_) && ready(host_end_))) {
            if (std::chrono::steady_clock::now() > end) {
                throw std::runtime_error("socat made no linked pair in 10 s");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~LinkedPair() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    LinkedPair(const LinkedPair&) = delete;
    LinkedPair& operator=(const LinkedPair&) = delete;

    const std::string& sim_end() const { return sim_end_; }
    // The host's end as the terminal it links to, e.g. /dev/pts/9.
    std::string host_device() const { return std::filesystem::read_symlink(host_end_); }

  private:
    static bool ready(const std::string& link) {
        std::error_code ec;
        return std::filesystem::exists(link, ec);
    }

    std::string sim_end_;
    std::string host_end_;
    pid_t pid_ = -1;
};

}  // namespace test_support
