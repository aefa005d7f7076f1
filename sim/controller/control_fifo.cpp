/*
 * Creates a FIFO at a path, reads from it and removes it at the end. The constructor takes the
 * lock before it unlinks an old FIFO, then records the device and inode of the new one. Reopening
 * and removal both compare against that pair, which tells this FIFO from a later one at the same
 * path.
 */
#include "sim/controller/control_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace sim {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Whether path holds a FIFO (false: nothing); refuses anything else.
bool holds_fifo(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            fail("cannot inspect " + path);
        }
        return false;
    }
    if (!S_ISFIFO(st.st_mode)) {
        throw PathRefused(path + " exists and is not a FIFO: not replaced");
    }
    return true;
}

}  // namespace

ControlFifo::ControlFifo(std::string path) : path_(std::move(path)) {
    // Checked before locking too, so a path holding something else is refused before any lock is
    // taken.
    holds_fifo(path_);
    lock_.emplace(path_);
    if (holds_fifo(path_)) {  // again: it may have changed while the lock was taken
        ::unlink(path_.c_str());
    }
    if (mkfifo(path_.c_str(), 0600) != 0) {
        fail("cannot create FIFO " + path_);
    }
    struct stat st {};
    if (lstat(path_.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        fail("cannot inspect " + path_);
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    reader_ = open_ours();
    if (!reader_) {
        fail("cannot open FIFO " + path_);
    }
}

ControlFifo::~ControlFifo() {
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) && st.st_dev == dev_ &&
        st.st_ino == ino_) {
        ::unlink(path_.c_str());
    }
}

UniqueFd ControlFifo::open_ours() const {
    // Without O_NONBLOCK, opening the read end would wait until a writer came.
    UniqueFd fd(open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) {
        return UniqueFd();
    }
    return fd;
}

bool ControlFifo::reopen() {
    // The new reader is opened before the old one is replaced, so the FIFO keeps a reader
    // throughout.
    reader_ = open_ours();
    return static_cast<bool>(reader_);
}

}  // namespace sim
