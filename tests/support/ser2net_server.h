// ser2net, a serial device server no one here wrote, put in front of a device (the simulator's
// pseudo-terminal) for a test: its own configuration file in the test's directory, one accepter
// (raw TCP or Telnet with RFC 2217) on a free loopback port, started in the foreground with a
// PID file and stopped by the PID that file names.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/free_port.h"

namespace test_support {

class Ser2netServer {
  public:
    // scheme is "tcp" or "rfc2217". Throws std::runtime_error when ser2net does not listen
    // within 5 s on any of kAttempts free ports.
    Ser2netServer(const std::string& dir, const std::string& device, const std::string& scheme)
        : config_(dir + "/ser2net.yaml"), pid_file_(dir + "/ser2net.pid") {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (start(device, scheme)) {
                return;
            }
            stop();
        }
        throw std::runtime_error("ser2net did not listen on " + url_);
    }

    ~Ser2netServer() { stop(); }
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    const std::string& url() const { return url_; }

  private:
    // A free port is free only until someone takes it: another test's server may listen
    // there before ser2net does, and ser2net is then started again on another.
    static constexpr int kAttempts = 3;

    bool start(const std::string& device, const std::string& scheme) {
        port_ = free_loopback_port();
        const std::string accepter = scheme == "rfc2217" ? "telnet(rfc2217),tcp" : "tcp";
        std::ofstream(config_) << "connection: &controller\n"
                               << "  accepter: " << accepter << ",127.0.0.1," << port_ << "\n"
                               << "  connector: serialdev," << device << ",9600n81,local\n"
                               << "  options:\n    kickolduser: true\n";
        url_ = scheme + "://127.0.0.1:" + std::to_string(port_);
        ChildOptions options;
        options.pipe_output = false;
        child_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/sbin/ser2net", "-n", "-c", config_, "-P", pid_file_},
            options);
        return wait_listening();
    }

    // Looked for in the kernel's socket table, not by connecting: ser2net takes one
    // connection at a time and a probe's could still be closing when the test's arrives. The
    // listening socket must be ser2net's own: another program may have taken the port first.
    bool wait_listening() const {
        char local[32];
        std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port_));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream table("/proc/net/tcp");
            std::string line;
            while (std::getline(table, line)) {
                std::istringstream fields(line);
                std::string field[10];
                for (std::string& f : field) {
                    fields >> f;
                }
                // 1: local address, 3: state (0A listening), 9: the socket's inode
                if (field[1] == local && field[3] == "0A") {
                    return owns_socket(field[9]);  // someone else's: ser2net cannot have it
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool owns_socket(const std::string& inode) const {
        const std::string fds = "/proc/" + std::to_string(child_->pid()) + "/fd";
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(fd.path(), ignored) == "socket:[" + inode + "]") {
                return true;
            }
        }
        return false;
    }

    pid_t pid() const {
        std::ifstream in(pid_file_);
        long value = 0;
        return in >> value ? static_cast<pid_t>(value) : 0;
    }

    void stop() {
        if (!child_) {
            return;
        }
        if (const pid_t p = pid(); p > 0) {
            kill(p, SIGTERM);
        }
        if (!child_->wait_exit(std::chrono::seconds(5))) {
            child_.reset();  // kills what is left
        }
        child_.reset();
    }

    std::string config_;
    std::string pid_file_;
    int port_ = 0;
    std::string url_;
    std::unique_ptr<ChildProcess> child_;
};

}  // namespace test_support
