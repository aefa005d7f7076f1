// What a call may leave behind, as the reliability and soak tests check it: writes outside a
// caller's buffer (guard bytes on both sides), descriptors left open, and a device still held.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"

namespace test_support {

// A caller's buffer of size bytes with guard bytes on both sides, all set to one value, so a
// write anywhere (inside on failure, outside ever) shows.
class GuardedBuffer {
  public:
    static constexpr std::size_t kGuard = 32;
    static constexpr std::uint8_t kFill = 0xA5;

    explicit GuardedBuffer(std::size_t size) : size_(size), bytes_(size + 2 * kGuard, kFill) {}

    std::uint8_t* data() { return bytes_.data() + kGuard; }
    std::span<const std::uint8_t> inside() const { return {bytes_.data() + kGuard, size_}; }
    bool untouched() const {
        return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == kFill; });
    }
    bool guards_intact() const {
        const auto fill = [](std::uint8_t b) { return b == kFill; };
        return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, fill) &&
               std::all_of(bytes_.end() - kGuard, bytes_.end(), fill);
    }

  private:
    std::size_t size_;
    Bytes bytes_;
};

// Descriptors open in this process now.
inline int open_fd_count() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

// Descriptors open in this process on pseudo-terminals (either side). Unlike the plain count,
// this ignores descriptors the runtime opens for a moment on another thread (the sanitizers
// do), and it is where a port left open shows.
inline int open_terminal_fd_count() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[256] = {};
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        const std::string_view t(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        count += t.starts_with("/dev/pts/") || t == "/dev/ptmx" ? 1 : 0;
    }
    closedir(dir);
    return count;
}

// True when the device opens and its exclusive lock can be taken: nobody holds it.
inline bool can_take_exclusively(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return locked;
}

}  // namespace test_support
