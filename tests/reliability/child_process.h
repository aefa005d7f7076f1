// A child program with its standard input and output on pipes: started, read line by line,
// told to finish by closing its input, and waited for. Killed if the test ends first.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace reliability {

class ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> argv) {
        int in[2];
        int out[2];
        // Close-on-exec, so a second child does not inherit this one's pipes.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (std::string& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
    }

    ~ChildProcess() {
        close_input();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
        if (from_child_ >= 0) {
            close(from_child_);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The next line the child writes, without its newline; empty at end of output.
    std::string read_line() {
        std::string line;
        char c = 0;
        while (read(from_child_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    void close_input() {
        if (to_child_ >= 0) {
            close(to_child_);
            to_child_ = -1;
        }
    }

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

  private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
};

}  // namespace reliability
