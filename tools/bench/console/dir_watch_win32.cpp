#include <windows.h>

#include "tools/bench/console/dir_watch.h"

namespace fee_bench::console {
namespace {

HANDLE notification(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

DirWatch::DirWatch(const std::string& dir) {
    // The directory's own entries only: names made, removed or renamed, sizes, writes and
    // attributes.
    constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                               FILE_NOTIFY_CHANGE_LAST_WRITE;
    const HANDLE handle = ::FindFirstChangeNotificationA(dir.c_str(), FALSE, kChanges);
    if (handle != INVALID_HANDLE_VALUE) {
        handle_ = reinterpret_cast<std::intptr_t>(handle);
    }
}

DirWatch::~DirWatch() {
    if (handle_ != -1) {
        ::FindCloseChangeNotification(notification(handle_));
    }
}

std::optional<std::vector<std::string>> DirWatch::changes() {
    if (handle_ == -1) {
        return std::nullopt;
    }
    bool any = first_;
    first_ = false;
    // Signalled once for any number of changes; asked again until it is quiet, never waiting,
    // and a few times at most: a directory that never stops changing has changed.
    constexpr int kMaxRounds = 16;
    for (int round = 0;
         round < kMaxRounds && ::WaitForSingleObject(notification(handle_), 0) == WAIT_OBJECT_0;
         ++round) {
        any = true;
        if (::FindNextChangeNotification(notification(handle_)) == 0) {
            ::FindCloseChangeNotification(notification(handle_));
            handle_ = -1;  // a watch that fails goes: every question answers "any" from now on
            return std::nullopt;
        }
    }
    // The notification does not say which entries changed.
    return any ? std::nullopt : std::optional<std::vector<std::string>>(std::in_place);
}

}  // namespace fee_bench::console
