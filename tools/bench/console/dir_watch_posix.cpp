/*
 * Holds one inotify descriptor for the directory and answers by emptying its event queue. If setup
 * fails at either step, handle_ stays -1 and changed() keeps answering yes.
 */
#include "tools/bench/console/dir_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace fee_bench::console {

DirWatch::DirWatch(const std::string& dir) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return;
    }
    constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM |
                                       IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                       IN_MOVE_SELF;
    // IN_ONLYDIR makes this fail when the path is not a directory.
    if (::inotify_add_watch(fd, dir.c_str(), kChanges | IN_ONLYDIR) < 0) {
        ::close(fd);
        return;
    }
    handle_ = fd;
}

DirWatch::~DirWatch() {
    if (handle_ != -1) {
        ::close(static_cast<int>(handle_));
    }
}

bool DirWatch::changed() {
    if (handle_ == -1) {
        return true;
    }
    bool any = first_;
    first_ = false;
    // What the events say does not matter, only that there were some (an overflow is one).
    alignas(inotify_event) char events[4096];
    // Reads until nothing is left, so events reported now are not reported again by the next call.
    // An interrupted read is retried because the queue may still hold some.
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), events, sizeof events);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return any;
    }
}

}  // namespace fee_bench::console
