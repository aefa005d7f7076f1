// A lock file beside a path the simulator serves on (its link, its control FIFO, its state
// file), flock-ed for the object's life, so that a second simulator on the same path is refused
// while the first runs. Its name, ".NAME.ventrix-sim-lock" in the path's directory, is no name
// a user gives a file, and it starts with a line of its own: an existing file without that
// line is refused and never removed. After the line it keeps a note (for a link: the serial
// port link it replaced) that outlives a simulator that was killed, for the next one to read.
#pragma once

#include <sys/types.h>

#include <string>

#include "sim/controller/path_refused.h"
#include "sim/controller/unique_fd.h"

namespace sim {

class PathLock {
  public:
    // Takes the lock for path. Throws PathRefused when another simulator holds it or the lock
    // file is not one of ours, std::system_error when it cannot be made.
    explicit PathLock(const std::string& path);
    // Removes the lock file while it is still the one locked here.
    ~PathLock();
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

    // The note the lock file held when it was taken: empty for a new one.
    const std::string& note() const { return note_; }
    // Keeps note in the lock file (on disk before this returns). False when it cannot.
    bool set_note(const std::string& note);
    const std::string& lock_path() const { return lock_path_; }

  private:
    std::string lock_path_;
    UniqueFd fd_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::string note_;
};

// The lock file's path for path.
std::string lock_path_for(const std::string& path);

}  // namespace sim
