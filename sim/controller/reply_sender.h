// Puts a shaped reply on the line: at once, or paced as it would cross a 9600 8N1 line, with
// a fault's pauses on top either way. A write waits a while for room, then gives up.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "sim/controller/bytes.h"
#include "sim/controller/faults.h"
#include "sim/controller/line.h"
#include "sim/controller/replay_exchanges.h"
#include "sim/controller/stop_signal.h"

namespace sim {

struct SendResult {
    bool sent = false;
    std::string note;  // why it stopped short; empty when it was stopping
};

class ReplySender {
  public:
    ReplySender(const StopSignal& stop, bool pace) : stop_(stop), pace_(pace) {}

    // When the reply's first byte is due on the line, for a request of request_size bytes
    // whose first byte arrived at request_start: the stamp of the reply's log entry.
    std::chrono::system_clock::time_point first_byte_time(
        const Transmission& transmission, std::size_t request_size,
        std::chrono::steady_clock::time_point request_start) const;
    SendResult send(Line& line, const Transmission& transmission, std::size_t request_size,
                    std::chrono::steady_clock::time_point request_start) const;
    // A replayed reply: each run once its offset from origin has passed (measured from origin,
    // so pauses do not add up), or, paced, each byte at the line rate as send does.
    SendResult send_runs(Line& line, const std::vector<TimedRun>& runs, bool paced,
                         std::size_t request_size,
                         std::chrono::steady_clock::time_point request_start,
                         std::chrono::steady_clock::time_point origin) const;

  private:
    SendResult send_now(Line& line, const Transmission& transmission) const;
    SendResult send_paced(Line& line, const Transmission& transmission, std::size_t request_size,
                          std::chrono::steady_clock::time_point request_start) const;
    SendResult write_all(Line& line, const Bytes& bytes) const;

    const StopSignal& stop_;
    bool pace_;
};

}  // namespace sim
