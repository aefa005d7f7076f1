/*
 * Opens the session's text log on POSIX systems. The file is opened first and then judged through
 * its descriptor, so the checks apply to the very file that will be written. A refused file is
 * removed again only if this call made it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sim/controller/path_refused.h"
#include "sim/controller/session_log.h"
#include "sim/controller/unique_fd.h"

namespace sim {

namespace {

bool same_file(const struct stat& a, const std::string& path) {
    struct stat b {};
    return !path.empty() && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw PathRefused("log file " + path + " " + why + ": not used");
}

}  // namespace

void SessionLog::open_file(const std::string& path, const std::string& kept_state) {
    // Never through a link, never waiting on a FIFO, never truncating.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    bool made = true;
    // O_EXCL makes this succeed only for a new file, which is how made is known.
    UniqueFd fd(open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644));
    if (!fd && errno == EEXIST) {
        made = false;
        fd = UniqueFd(open(path.c_str(), kFlags));
    }
    if (!fd) {
        if (errno == ELOOP) {
            refuse(path, "is a symbolic link");
        }
        // ENXIO is what a FIFO with no reader gives; one with a reader opens and fails the S_ISREG
        // test below.
        if (errno == ENXIO || errno == EISDIR) {
            refuse(path, "is not a regular file");
        }
        throw std::system_error(errno, std::generic_category(), "log file " + path);
    }
    struct stat st {};
    const int status = fcntl(fd.get(), F_GETFL);
    std::string why;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "is not a regular file";
    } else if (st.st_nlink != 1) {
        why = "has another name (a hard link)";
    } else if (same_file(st, kept_state) || (made && path == kept_state)) {
        why = "is the state file";
    } else if (status < 0 || fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        // Non-blocking mode was only needed for the open, so it is cleared once the file is known
        // to be regular.
        throw std::system_error(errno, std::generic_category(), "log file " + path);
    }
    if (!why.empty()) {
        if (made) {
            ::unlink(path.c_str());
        }
        refuse(path, why);
    }
    file_ = fdopen(fd.get(), "a");
    if (file_ == nullptr) {
        throw std::system_error(errno, std::generic_category(), "log file " + path);
    }
    // The stream owns the descriptor from here; until now the UniqueFd closes it on every throw.
    static_cast<void>(fd.release());
}

}  // namespace sim
