#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/common/process_env.h"
#include "tools/common/text_values.h"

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

}  // namespace cli
