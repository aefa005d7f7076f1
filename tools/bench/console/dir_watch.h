// Tells when a directory's entries may have changed, without looking at each of them: the
// system reports the changes (inotify; on Windows a change notification), so an idle console
// on a large bench costs nothing.
// Where no watch can be set (the watch limit reached, say), every question answers yes and
// the caller compares what it sees, as it would without a watch.
#pragma once

#include <cstdint>
#include <string>

namespace fee_bench::console {

class DirWatch {
  public:
    explicit DirWatch(const std::string& dir);
    ~DirWatch();
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // True when an entry was made, removed, renamed, written or changed its attributes since
    // the last call (and on the first call), or when there is no watch.
    bool changed();
    bool watching() const { return handle_ != -1; }

  private:
    std::intptr_t handle_ = -1;  // the inotify descriptor, or the notification's HANDLE
    bool first_ = true;
};

}  // namespace fee_bench::console
