#include "sim/controller/link_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

namespace sim {
namespace {

constexpr int kLockAttempts = 5;

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::optional<std::string> link_target(const std::string& path) {
    std::array<char, 4096> buffer{};
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Refuses a path that exists and is not a link into the pseudo-terminals.
void check_replaceable(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return;
        }
        fail("cannot inspect " + path);
    }
    if (!is_terminal_link(path)) {
        throw PathRefused(path + " exists and is not a link to a terminal: not replaced");
    }
}

// Opens the lock file, making it if it is missing; an existing one must be an empty regular
// file (a stale lock of ours), never anything a user keeps.
UniqueFd open_lock(const std::string& lock_path) {
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(open(lock_path.c_str(), kFlags | O_CREAT | O_EXCL, 0600));
    if (fd || errno != EEXIST) {
        if (!fd) {
            fail("cannot make " + lock_path);
        }
        return fd;
    }
    fd = UniqueFd(open(lock_path.c_str(), kFlags));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        throw PathRefused(lock_path + " exists and is not an empty lock file: not used");
    }
    return fd;
}

bool same_file(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A link into the pseudo-terminals is a stale one of a simulator's; a link to a serial port
// is put back at the end.
bool is_pty(const std::string& target) {
    return target.rfind("/dev/pts/", 0) == 0;
}

}  // namespace

bool is_terminal_link(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return false;
    }
    const std::optional<std::string> target = link_target(path);
    return target && (is_pty(*target) || target->rfind("/dev/tty", 0) == 0) &&
           target->find("/..") == std::string::npos;
}

LinkClaim::LinkClaim(std::string path) : path_(std::move(path)), lock_path_(path_ + ".lock") {
    check_replaceable(path_);
    // A lock file removed by its last holder between our open and our flock is no lock: try
    // again on the file that is there now.
    for (int attempt = 0; attempt < kLockAttempts && !lock_; ++attempt) {
        UniqueFd fd = open_lock(lock_path_);
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                throw PathRefused(path_ + " is in use by another simulator (" + lock_path_ +
                                  " is locked)");
            }
            fail("cannot lock " + lock_path_);
        }
        if (same_file(fd.get(), lock_path_)) {
            lock_ = std::move(fd);
        }
    }
    if (!lock_) {
        throw PathRefused(lock_path_ + " keeps changing: not used");
    }
    struct stat st {};
    fstat(lock_.get(), &st);
    lock_dev_ = st.st_dev;
    lock_ino_ = st.st_ino;
    try {
        check_replaceable(path_);  // what lies there may have changed while we waited
    } catch (...) {
        ::unlink(lock_path_.c_str());
        throw;
    }
    if (const std::optional<std::string> before = link_target(path_); before && !is_pty(*before)) {
        replaced_ = *before;
    }
}

LinkClaim::~LinkClaim() {
    if (!target_.empty() && still_ours()) {
        bool put_back = false;
        try {
            put_back = !replaced_.empty() && point_at(replaced_);
        } catch (const std::exception&) {
        }
        if (!put_back) {
            ::unlink(path_.c_str());  // our link must not outlive us
        }
    }
    struct stat st {};
    if (lstat(lock_path_.c_str(), &st) == 0 && st.st_dev == lock_dev_ && st.st_ino == lock_ino_) {
        ::unlink(lock_path_.c_str());  // still locked by us, so no one else relies on it
    }
}

bool LinkClaim::still_ours() const {
    const std::optional<std::string> now = link_target(path_);
    return now && *now == target_;
}

bool LinkClaim::point_at(const std::string& target) {
    struct stat st {};
    const bool absent = lstat(path_.c_str(), &st) != 0 && errno == ENOENT;
    const bool ours = target_.empty() ? is_terminal_link(path_) : still_ours();
    if (!absent && !ours) {
        return false;
    }
    const std::string temporary = path_ + ".new" + std::to_string(getpid());
    if (is_terminal_link(temporary)) {
        ::unlink(temporary.c_str());  // left by an earlier run that died in between
    }
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        fail("symlink " + temporary);
    }
    if (rename(temporary.c_str(), path_.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        fail("rename " + temporary);
    }
    target_ = target;
    return true;
}

}  // namespace sim
