/*
 * Collects the names of changed directory entries from a non-blocking inotify descriptor. The
 * constructor sets the watch, each call to changes() empties the queue, and the destructor closes
 * the descriptor. A handle_ of -1 means no watch, and every later question is then answered with
 * nullopt.
 */
#include "tools/bench/console/dir_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fee_bench::console {

DirWatch::DirWatch(const std::string& dir) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return;
    }
    constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM |
                                       IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                       IN_MOVE_SELF;
    // IN_ONLYDIR makes this fail when the path is not a directory. The descriptor is closed here
    // because handle_ does not own it yet.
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

std::optional<std::vector<std::string>> DirWatch::changes() {
    if (handle_ == -1) {
        return std::nullopt;
    }
    bool any = first_;  // the caller has not looked yet: everything is new to it
    first_ = false;
    // A name can appear more than once: writing and closing a file gives IN_MODIFY and
    // IN_CLOSE_WRITE.
    std::vector<std::string> names;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), events, sizeof events);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // With the queue empty, the non-blocking read fails with EAGAIN, which ends the loop.
        if (n <= 0) {
            break;
        }
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
            inotify_event event{};
            std::memcpy(&event, events + at, sizeof event);
            const char* name = events + at + sizeof event;
            // A lost count, or the directory itself moved or gone: any entry may differ.
            any = any || (event.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
            if (event.len > 0) {
                names.emplace_back(name, ::strnlen(name, event.len));
            }
            // Records vary in length: len counts the name with its null padding, so the next
            // header starts after both.
            at += sizeof event + event.len;
        }
    }
    if (any) {
        return std::nullopt;
    }
    return names;
}

}  // namespace fee_bench::console
