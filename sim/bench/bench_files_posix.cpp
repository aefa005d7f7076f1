#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sim/bench/bench_files.h"
#include "sim/write_all.h"

namespace simbench::files {

namespace {

using sim::write_all;

// Attempts at a fresh temporary name before a replace gives up.
constexpr int kTempAttempts = 8;

// Opens path without following a symbolic link and without waiting (a FIFO with no writer would
// block an open for reading, one with no reader an open for writing), then keeps the file only
// when it is a regular one, blocking as usual from then on. -1 otherwise.
int open_regular(const std::string& path, int flags, mode_t mode = 0644) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    const int status = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0 ||
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void sync_directory(const std::string& path) {
    const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A temporary file of its own: O_EXCL refuses whatever is already at the name (a planted
// file, a hard link to one elsewhere, a FIFO, a link), and another name is tried.
int create_temporary(const std::string& prefix, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        name = prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = open_regular(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

// A regular file that nobody may write (chmod 444): its owner asked for it to stay as it is.
bool read_only(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string join(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path.append(name);
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t max) {
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::vector<std::uint8_t>> result;
    if (::fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) <= max) {
        std::vector<std::uint8_t> bytes(max + 1);
        std::size_t got = 0;
        ssize_t n = 1;
        while (n > 0 && got < bytes.size()) {
            n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                n = 1;
            } else if (n > 0) {
                got += static_cast<std::size_t>(n);
            }
        }
        if (n >= 0 && got <= max) {
            bytes.resize(got);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool is_link(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool rename_file(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool replace_file(const std::string& temp_prefix, const std::string& path,
                  std::span<const std::uint8_t> bytes, int pause_ms) {
    if (read_only(path)) {
        return false;
    }
    std::string temp;
    const int fd = create_temporary(temp_prefix, temp);
    if (fd < 0) {
        return false;
    }
    const std::size_t half = pause_ms > 0 ? bytes.size() / 2 : bytes.size();
    bool written = write_all(fd, bytes.data(), half);
    if (pause_ms > 0) {
        ::usleep(static_cast<useconds_t>(pause_ms) * 1000U);
    }
    written =
        written && write_all(fd, bytes.data() + half, bytes.size() - half) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_directory(path);
    return true;
}

bool append_line(const std::string& path, std::string_view line) {
    const int fd = open_regular(path, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) {
        return false;
    }
    // A second name (a hard link) may be a file outside the directory.
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && info.st_nlink == 1;
    if (ok) {
        std::string text(line);
        text += '\n';
        ok = write_all(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    return ::close(fd) == 0 && ok;
}

namespace {

constexpr int kLockRetryMs = 5;

// Byte 0 of the lock file, write-locked; waits as long as it takes, or never (wait false).
bool lock_byte(int fd, bool wait) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int result = -1;
    do {
        result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

DirLock::DirLock(const std::string& path) {
    const int fd = open_regular(path, O_RDWR | O_CREAT);
    if (fd < 0) {
        return;
    }
    handle_ = fd;
    held_ = lock_byte(fd, true);
}

DirLock::DirLock(const std::string& path, int wait_ms) {
    const int fd = open_regular(path, O_RDWR | O_CREAT);
    if (fd < 0) {
        return;
    }
    handle_ = fd;
    for (int waited = 0; !(held_ = lock_byte(fd, false)) && waited < wait_ms;
         waited += kLockRetryMs) {
        ::usleep(kLockRetryMs * 1000);
    }
}

DirLock::~DirLock() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));  // closing the description releases its lock
    }
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read only
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

long long process_id() {
    return static_cast<long long>(::getpid());
}

std::string utc_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    ::gmtime_r(&now.tv_sec, &parts);
    char text[80] = {};
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  (now.tv_nsec / 1000000L) % 1000);
    return text;
}

}  // namespace simbench::files
