#include "sim/controller/path_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "sim/write_all.h"

namespace sim {
namespace {

constexpr std::string_view kFirstLine = "ventrix-sim lock\n";
constexpr std::size_t kMaxLockFile = 4096;
constexpr int kLockAttempts = 5;

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

bool same_file(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A new lock file, or an existing regular one with a single name; never through a link and
// never waiting (a FIFO at the name would hold the open).
UniqueFd open_lock(const std::string& lock_path, bool& made) {
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    UniqueFd fd(open(lock_path.c_str(), kFlags | O_CREAT | O_EXCL, 0600));
    made = static_cast<bool>(fd);
    if (!fd && errno == EEXIST) {
        fd = UniqueFd(open(lock_path.c_str(), kFlags));
    }
    if (!fd) {
        if (errno == ELOOP || errno == ENXIO) {
            throw PathRefused(lock_path + " exists and is not a lock file of ours: not used");
        }
        fail("cannot make " + lock_path);
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        static_cast<std::size_t>(st.st_size) > kMaxLockFile) {
        throw PathRefused(lock_path + " exists and is not a lock file of ours: not used");
    }
    return fd;
}

std::string read_all(int fd) {
    std::array<char, kMaxLockFile + 1> buffer{};
    const ssize_t n = pread(fd, buffer.data(), buffer.size(), 0);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string lock_path_for(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + ".ventrix-sim-lock";
}

PathLock::PathLock(const std::string& path) : lock_path_(lock_path_for(path)) {
    // A lock file removed by its last holder between our open and our flock is no lock: try
    // again on the file that is there now.
    for (int attempt = 0; attempt < kLockAttempts && !fd_; ++attempt) {
        bool made = false;
        UniqueFd fd = open_lock(lock_path_, made);
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                throw PathRefused(path + " is in use by another simulator (" + lock_path_ +
                                  " is locked)");
            }
            fail("cannot lock " + lock_path_);
        }
        if (!same_file(fd.get(), lock_path_)) {
            continue;
        }
        if (made) {
            if (!write_all(fd.get(), reinterpret_cast<const std::uint8_t*>(kFirstLine.data()),
                           kFirstLine.size())) {
                ::unlink(lock_path_.c_str());
                fail("cannot write " + lock_path_);
            }
        } else {
            // Locked by us now, so its maker is gone: it must be a lock file of ours.
            const std::string text = read_all(fd.get());
            if (text.rfind(kFirstLine, 0) != 0) {
                throw PathRefused(lock_path_ + " exists and is not a lock file of ours: not used");
            }
            note_ = text.substr(kFirstLine.size());
        }
        fd_ = std::move(fd);
    }
    if (!fd_) {
        throw PathRefused(lock_path_ + " keeps changing: not used");
    }
    struct stat st {};
    fstat(fd_.get(), &st);
    dev_ = st.st_dev;
    ino_ = st.st_ino;
}

PathLock::~PathLock() {
    struct stat st {};
    if (lstat(lock_path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
        ::unlink(lock_path_.c_str());  // still locked by us, so no one else relies on it
    }
}

bool PathLock::set_note(const std::string& note) {
    const std::string text = std::string(kFirstLine) + note;
    return ftruncate(fd_.get(), 0) == 0 && lseek(fd_.get(), 0, SEEK_SET) == 0 &&
           write_all(fd_.get(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) &&
           fsync(fd_.get()) == 0;
}

}  // namespace sim
