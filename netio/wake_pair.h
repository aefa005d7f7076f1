// Something a poll can wait on and another thread (or a signal handler, on POSIX) can wake: a
// non-blocking pipe on POSIX, a connected loopback TCP pair on Windows.
#pragma once

#include "netio/socket.h"

namespace netio {

class WakePair {
  public:
    WakePair();  // throws std::system_error when the pair cannot be made

    // Readable once woken, until drained.
    Socket readable() const { return read_.get(); }
    // Makes readable() readable; async-signal-safe on POSIX. Wakes pile up into one.
    void wake();
    // Takes every pending wake, so the next poll waits again.
    void drain();

  private:
    UniqueSocket read_;
    UniqueSocket write_;
};

}  // namespace netio
