#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/text_values.h"
#include "tools/common/process_env.h"

namespace cli {

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void set_environment_value(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

long process_id() {
    return static_cast<long>(::getpid());
}

std::string make_temporary_file(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern =
        concat({dir != nullptr && *dir != '\0' ? dir : "/tmp", "/", stem, "-XXXXXX"});
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    // With TMPDIR unset or empty and stem "log", the pattern is "/tmp/log-XXXXXX".
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return path.data();
}

void remove_file(const std::string& path) {
    std::remove(path.c_str());
}

std::FILE* open_regular_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    const int status = ::fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    // Checked on the open descriptor, not the path, so the answer is about the very file that will
    // be read. O_NONBLOCK served only the open and is cleared for the reads.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && status >= 0 &&
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0) {
        file = ::fdopen(fd, "rb");
    }
    // After a successful fdopen the stream owns fd, and fclose closes it.
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

}  // namespace cli
