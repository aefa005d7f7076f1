// ventrix-sim as a separate process, driven the way the Wine tests and the demo drive it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controller/frame_exchange.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child process whose standard output the test reads.
class Child {
  public:
    explicit Child(std::vector<std::string> args) {
        args.insert(args.begin(), VENTRIX_SIM_PROGRAM);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            close(out_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // Everything up to the first newline, or all output when the program ends first.
    std::string read_line() {
        std::string line;
        char c = 0;
        while (read(out_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    std::string read_all() {
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    void signal(int sig) const { kill(pid_, sig); }

    // The exit code, or nullopt when it has not exited normally within the time given.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class TempDir {
  public:
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "ventrix-sim-cli-XXXXXX";
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void send_control(const std::string& fifo, const std::string& lines) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fd);
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int counters(int port, int address, std::uint8_t (&reply)[11]) {
    return ventrix::ComExchange(port, nullptr, 0, 0x36, static_cast<std::uint8_t>(address), reply,
                                11);
}

TEST(VentrixSimProgram, HelpDocumentsTheInterface) {
    Child sim({"--help"});
    ASSERT_TRUE(sim.started());
    const std::string help = sim.read_all();
    EXPECT_EQ(sim.wait_exit(), 0);
    for (const char* word :
         {"--pty", "--link", "--address", "--log", "--fault", "--control", "--records",
          "fault-once", "clear", "reset", "records N", "quit", "cut:N", "vanish:N", "slow:N",
          "chunked[:N]", "VENTRIX_DEVICE_DIR", "dosdevices"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

TEST(VentrixSimProgram, RefusesBadArguments) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--pty", "--fault", "explode"},
                                                 {"--pty", "--address", "256"},
                                                 {"--pty", "--bogus"},
                                                 {"--pty", "--link"},
                                                 {"--pty", "--records", "-3"}}) {
        Child sim(args);
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(sim.wait_exit(), 2) << (args.empty() ? "" : args.back());
    }
}

TEST(VentrixSimProgram, ServesThroughItsLinkAndCleansUpOnSigterm) {
    TempDir dir;
    Child sim({"--pty", "--link", dir / "COM3", "--address", "3", "--log", dir / "log"});
    ASSERT_TRUE(sim.started());
    const std::string slave = sim.read_line();
    ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0U) << slave;
    EXPECT_EQ(std::filesystem::read_symlink(dir / "COM3"), slave);

    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    std::uint8_t reply[11] = {};
    EXPECT_EQ(counters(3, 3, reply), 1);
    EXPECT_EQ(reply[2], 5);

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "COM3")));
    EXPECT_EQ(file_text(dir / "log"),
              "req 96 34 55 22 03 FF 36 00 00 00 83\n"
              "rep 96 34 55 22 FF 03 36 0B 00 00 05 00 00 0B B8 00 00 00 00 B6 7E 83\n");
}

TEST(VentrixSimProgram, StopsOnSigint) {
    Child sim({"--pty"});
    ASSERT_TRUE(sim.started());
    ASSERT_FALSE(sim.read_line().empty());
    sim.signal(SIGINT);
    EXPECT_EQ(sim.wait_exit(), 0);
}

// Control lines written before a request is sent apply to that request, with no pause between.
TEST(VentrixSimProgram, AppliesControlLinesBeforeTheNextRequest) {
    TempDir dir;
    const std::string fifo = dir / "control";
    Child sim({"--pty", "--link", dir / "COM4", "--control", fifo, "--fault", "bad-x"});
    ASSERT_TRUE(sim.started());
    ASSERT_FALSE(sim.read_line().empty());
    setenv("VENTRIX_DEVICE_DIR", dir.path().c_str(), 1);
    std::uint8_t reply[11] = {};

    EXPECT_EQ(counters(4, 1, reply), 0);  // the standing fault from the command line
    send_control(fifo, "fault-once none\n");
    EXPECT_EQ(counters(4, 1, reply), 1);
    EXPECT_EQ(counters(4, 1, reply), 0);
    send_control(fifo, "clear\nrecords 0\n");
    EXPECT_EQ(counters(4, 1, reply), 1);
    EXPECT_EQ(reply[2], 0);
    send_control(fifo, "fault-once wrong-command\n");
    EXPECT_EQ(counters(4, 1, reply), 0);
    EXPECT_EQ(counters(4, 1, reply), 1);
    send_control(fifo, "reset\n");  // five records and the standing fault again
    EXPECT_EQ(counters(4, 1, reply), 0);
    send_control(fifo, "clear\n");
    EXPECT_EQ(counters(4, 1, reply), 1);
    EXPECT_EQ(reply[2], 5);

    send_control(fifo, "quit\n");
    EXPECT_EQ(sim.wait_exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(fifo)));
}

}  // namespace
