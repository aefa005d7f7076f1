// How the serving thread learns it must stop: a flag, and a wake pair every wait of the thread
// watches, so a stop ends a poll or a pause at once.
#pragma once

#include <atomic>
#include <chrono>

#include "netio/wake_pair.h"

namespace sim {

class StopSignal {
  public:
    StopSignal() = default;  // throws std::system_error when the pair cannot be made

    void raise();
    bool raised() const { return raised_; }
    netio::Socket fd() const { return wake_.readable(); }  // readable once raised
    void drain() { wake_.drain(); }                        // after a wake-up

    // Waits until end or a stop; false when stopping.
    bool pause_until(std::chrono::steady_clock::time_point end) const;
    bool pause(std::chrono::milliseconds delay) const {
        return pause_until(std::chrono::steady_clock::now() + delay);
    }

  private:
    netio::WakePair wake_;
    std::atomic<bool> raised_{false};
};

}  // namespace sim
