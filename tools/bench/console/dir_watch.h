// Tells which of a directory's entries may have changed, without looking at each of them: the
// system reports the changes (inotify, with the names; on Windows a change notification, which
// does not say which), so an idle console on a large bench costs nothing, and a busy one looks
// again only at the entries that changed.
// Where no watch can be set (the watch limit reached, say), every question answers "any" and
// the caller compares what it sees, as it would without a watch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fee_bench::console {

class DirWatch {
  public:
    explicit DirWatch(const std::string& dir);
    ~DirWatch();
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // The names of the entries made, removed, renamed, written or changed in their attributes
    // since the last call (empty: none); nothing when any entry may have changed: on the first
    // call, when there is no watch, when the system lost count, or does not give names.
    std::optional<std::vector<std::string>> changes();
    bool watching() const { return handle_ != -1; }

  private:
    std::intptr_t handle_ = -1;  // the inotify descriptor, or the notification's HANDLE
    bool first_ = true;
};

}  // namespace fee_bench::console
