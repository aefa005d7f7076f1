// ventrix-sim as a child process of a test: its output, its exit, a directory of the test's
// own for its link, FIFO, log and state, and the host's side through the library's exchange.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controller/com_exchange.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace sim_test {

using namespace std::chrono_literals;

// ventrix-sim with its standard output and standard error on pipes.
class Child : public test_support::ChildProcess {
  public:
    explicit Child(std::vector<std::string> args)
        : test_support::ChildProcess(with_program(std::move(args)), with_errors()) {}

  private:
    static std::vector<std::string> with_program(std::vector<std::string> args) {
        args.insert(args.begin(), VENTRIX_SIM_PROGRAM);
        return args;
    }
    static test_support::ChildOptions with_errors() {
        test_support::ChildOptions o;
        o.pipe_errors = true;
        return o;
    }
};

// A directory of the test's own.
struct TempDir : test_support::TempDir {
    TempDir() : test_support::TempDir("ventrix-sim-cli") {}
};

inline void send_control(const std::string& fifo, const std::string& lines) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fd);
}

inline std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline int counters(int port, int address, std::uint8_t (&reply)[11]) {
    return ventrix::ComExchange(port, nullptr, 0, 0x36, static_cast<std::uint8_t>(address), reply,
                                11)
                   .ok()
               ? 1
               : 0;
}

}  // namespace sim_test
