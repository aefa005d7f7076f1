#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/trace.h"

namespace platform::trace_os {

bool read_variable(const char* name, char* out, std::size_t size) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return false;
    }
    const std::size_t length = std::strlen(value);
    if (length >= size) {
        return false;
    }
    std::memcpy(out, value, length + 1);
    return true;
}

void add_stamp_and_pid(TraceText& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    line.padded(static_cast<unsigned>(local.tm_year + 1900), 4).add("-");
    line.padded(static_cast<unsigned>(local.tm_mon + 1), 2).add("-");
    line.padded(static_cast<unsigned>(local.tm_mday), 2).add("T");
    line.padded(static_cast<unsigned>(local.tm_hour), 2).add(":");
    line.padded(static_cast<unsigned>(local.tm_min), 2).add(":");
    line.padded(static_cast<unsigned>(local.tm_sec), 2).add(".");
    line.padded(static_cast<unsigned>(now.tv_nsec / 1000000), 3).add(" ");
    line.number(getpid());
}

namespace {

// The trace file, opened to append: never through a symbolic link, never a file with a second
// name (a hard link), never anything but a regular file, and never waited on (a FIFO with no
// reader would hold the call in open). -1 when it is none of that.
int open_trace_file(const char* target) {
    const int fd =
        open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
             0644);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    const int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || status < 0 ||
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void append_line(const char* target, const TraceText& line) {
    const int saved = errno;
    // "debug" is standard error here, as it is the debugger's output on Windows.
    const bool to_stderr = std::strcmp(target, "debug") == 0;
    // O_APPEND makes each line one atomic append, whoever else writes to the file.
    const int fd = to_stderr ? STDERR_FILENO : open_trace_file(target);
    if (fd >= 0) {
        char text[kTraceLineSize];
        std::memcpy(text, line.c_str(), line.size());
        text[line.size()] = '\n';
        const ssize_t ignored = ::write(fd, text, line.size() + 1);
        static_cast<void>(ignored);
        if (!to_stderr) {
            close(fd);
        }
    }
    errno = saved;
}

}  // namespace platform::trace_os
