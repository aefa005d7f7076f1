// How the serving thread learns it must stop: a flag, and a pipe whose read end every wait
// of the thread watches, so a stop ends a poll or a pause at once.
#pragma once

#include <atomic>
#include <chrono>

#include "sim/controller/unique_fd.h"

namespace sim {

class StopSignal {
  public:
    StopSignal();  // throws std::system_error when the pipe cannot be made

    void raise();
    bool raised() const { return raised_; }
    int fd() const { return read_.get(); }  // readable once raised
    void drain();                           // empties the pipe after a wake-up

    // Waits until end or a stop; false when stopping.
    bool pause_until(std::chrono::steady_clock::time_point end) const;
    bool pause(std::chrono::milliseconds delay) const {
        return pause_until(std::chrono::steady_clock::now() + delay);
    }

  private:
    UniqueFd read_;
    UniqueFd write_;
    std::atomic<bool> raised_{false};
};

}  // namespace sim
