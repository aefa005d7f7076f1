// A symlink the simulator keeps at a path the user chose, pointing at its pseudo-terminal.
// It may replace only a link to a terminal: one into /dev/pts/ that no running simulator
// holds (a stale one of ours), or one to a serial port /dev/tty... (as Wine keeps in
// dosdevices for COM1 and up), which it puts back at the end. It removes only the link it
// made, while that still points where it was last pointed. Its PathLock tells a live link from
// a stale one (a second simulator on the same path is refused while the first runs) and keeps
// the serial port link it replaced, so that after a simulator was killed the next one on the
// path puts that back at its own end.
#pragma once

#include <string>

#include "sim/controller/path_lock.h"

namespace sim {

class LinkClaim {
  public:
    // Takes the path; throws PathRefused when it holds anything else or another simulator
    // holds it, std::system_error when the lock cannot be made. Makes no link yet.
    explicit LinkClaim(std::string path);
    // Removes the link if it is still ours (or points it back at the serial port it replaced),
    // then the lock file.
    ~LinkClaim();
    LinkClaim(const LinkClaim&) = delete;
    LinkClaim& operator=(const LinkClaim&) = delete;

    // Points the link at target in one step. False, leaving the path alone, when what is there
    // now is neither absent nor the link this claim made last.
    bool point_at(const std::string& target);
    const std::string& path() const { return path_; }

  private:
    bool still_ours() const;

    std::string path_;
    std::string target_;    // what the link was last pointed at; empty before the first
    std::string replaced_;  // the serial port the link pointed at before; put back at the end
    PathLock lock_;
};

// Whether path holds a symlink to a terminal, /dev/pts/... or /dev/tty... (what a claim may
// replace).
bool is_terminal_link(const std::string& path);

}  // namespace sim
