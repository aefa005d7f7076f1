// Tells when a directory's entries may have changed, without looking at each of them: the
// kernel reports the changes (inotify), so an idle console on a large bench costs nothing.
// Where no watch can be set (the watch limit reached, say), every question answers yes and
// the caller compares what it sees, as it would without a watch.
#pragma once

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
    bool watching() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    bool first_ = true;
};

}  // namespace fee_bench::console
