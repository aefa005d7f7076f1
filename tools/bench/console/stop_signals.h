// What ends fee-bench serve: SIGINT or SIGTERM on POSIX; on Windows Ctrl+C, Ctrl+Break or the
// console window closing.
#pragma once

namespace fee_bench::console {

class StopSignals {
  public:
    // Made before any thread starts: on POSIX the signals are blocked in every thread made
    // afterwards, so that only wait() takes them.
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Returns once a stop was asked for (at once when one came before).
    void wait();
};

}  // namespace fee_bench::console
