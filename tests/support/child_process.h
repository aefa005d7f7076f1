// A program started by a test as its own process, with the standard streams the test asks for
// on pipes: written to, read line by line or to the end, signalled, and waited for. Killed if
// the test ends first. run_process() runs one to its end and collects what it printed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

struct ChildOptions {
    bool pipe_input = false;       // otherwise the child shares ours
    bool pipe_output = true;       // standard output
    bool pipe_errors = false;      // standard error
    std::vector<std::string> env;  // NAME=value entries that replace or add to ours
    std::string cwd;               // the child's working directory; empty for ours
};

// Our environment, with changes replacing or adding entries.
inline std::vector<std::string> child_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& c : changes) {
            replaced = replaced || c.substr(0, c.find('=')) == name;
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

class ChildProcess {
  public:
    // argv[0] is the program's path.
    explicit ChildProcess(std::vector<std::string> argv, const ChildOptions& options = {}) {
        // Close-on-exec, so a second child does not inherit this one's pipes.
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if ((options.pipe_input && pipe2(in, O_CLOEXEC) != 0) ||
            (options.pipe_output && pipe2(out, O_CLOEXEC) != 0) ||
            (options.pipe_errors && pipe2(err, O_CLOEXEC) != 0)) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::array<std::pair<int, int>, 3> streams{
            {{in[0], STDIN_FILENO}, {out[1], STDOUT_FILENO}, {err[1], STDERR_FILENO}}};
        for (const auto& [fd, stream] : streams) {
            if (fd >= 0) {
                posix_spawn_file_actions_adddup2(&actions, fd, stream);
            }
        }
        if (!options.cwd.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
        }
        std::vector<char*> args;
        for (std::string& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        std::vector<std::string> env_text = child_environment(options.env);
        std::vector<char*> env;
        for (std::string& e : env_text) {
            env.push_back(e.data());
        }
        env.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        for (const int fd : {in[0], out[1], err[1]}) {
            close_fd(fd);
        }
        to_child_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }

    ~ChildProcess() {
        close_input();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
        close_fd(out_);
        close_fd(err_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line the child writes, without its newline; what is left at end of output.
    std::string read_line() {
        std::string line;
        char c = 0;
        while (read(out_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // Standard output to its end.
    std::string read_all() { return drain(out_); }
    // Standard error up to the program's end, or what came within the time given: a program
    // that goes on where it should have stopped fails the test instead of hanging it.
    std::string read_errors(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{err_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return text;
            }
            char buffer[512];
            const ssize_t n = read(err_, buffer, sizeof buffer);
            if (n <= 0) {
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Standard output and standard error to their ends, read together so that neither pipe
    // can fill up and stall the child.
    void read_both(std::string& out, std::string& err) {
        std::array<pollfd, 2> fds{{{out_, POLLIN, 0}, {err_, POLLIN, 0}}};
        std::array<std::string*, 2> sinks{&out, &err};
        int open = static_cast<int>(out_ >= 0) + static_cast<int>(err_ >= 0);
        while (open > 0 && poll(fds.data(), fds.size(), -1) >= 0) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) {
                    continue;
                }
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    fds[i].fd = -1;
                    --open;
                } else {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }

    void close_input() {
        close_fd(to_child_);
        to_child_ = -1;
    }

    void signal(int sig) const { kill(pid_, sig); }

    // The exit status, or -1 when the child did not exit normally.
    int wait() {
        int status = 0;
        const pid_t pid = pid_;
        pid_ = -1;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The exit status, or nullopt when it has not exited normally within the time given.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

  private:
    static void close_fd(int fd) {
        if (fd >= 0) {
            close(fd);
        }
    }
    static std::string drain(int fd) {
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    pid_t pid_ = -1;
    int to_child_ = -1;
    int out_ = -1;
    int err_ = -1;
};

struct ProcessResult {
    int exit_status = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }
};

// Runs argv to its end with its output and errors collected; the child inherits our
// environment changed by options.env.
inline ProcessResult run_process(const std::vector<std::string>& argv,
                                 const ChildOptions& options = {}) {
    ChildOptions piped = options;
    piped.pipe_output = true;
    piped.pipe_errors = true;
    ChildProcess child(argv, piped);
    ProcessResult result;
    child.read_both(result.out, result.err);
    result.exit_status = child.wait();
    return result;
}

}  // namespace test_support
