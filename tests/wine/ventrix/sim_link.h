// The Windows test's side of the controller simulator that a CTest fixture runs on the Linux
// host: the COM number it answers on, its control FIFO and its frame log, all named by the
// environment (VENTRIX_SIM_PORT, VENTRIX_SIM_CONTROL, VENTRIX_SIM_LOG, as Unix paths). Wine
// maps the Unix root to drive Z:, so the test writes and reads those files as Z:\...
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"

namespace wine_test {

using test_support::Bytes;

// One line of the simulator's log: "req", "rep", "bad" or "note", then hex bytes or text.
struct LogLine {
    std::string kind;
    Bytes bytes;
    std::string text;
};

// The Windows form of a Unix path: Z: and the path with backslashes.
std::string windows_path(std::string_view unix_path);
// The value of an environment variable, empty when unset.
std::string environment(const char* name);

class SimLink {
  public:
    // nullopt when one of the three variables is unset.
    static std::optional<SimLink> from_environment();

    int port() const { return port_; }
    // Writes one control line (fault FAULT, fault-once FAULT, clear, reset, records N).
    bool control(std::string_view line) const;
    // The number of complete lines in the log now.
    std::size_t mark() const;
    std::vector<LogLine> since(std::size_t mark) const;
    // Waits until the lines since mark hold count lines of kind, or the time is up; returns
    // the lines since mark either way.
    std::vector<LogLine> wait_for(
        std::size_t mark, std::string_view kind, std::size_t count,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

  private:
    SimLink(int port, std::string control, std::string log)
        : port_(port), control_(std::move(control)), log_(std::move(log)) {}
    std::vector<std::string> lines() const;

    int port_;
    std::string control_;  // Windows paths
    std::string log_;
};

// The bytes of the lines of one kind, in order.
std::vector<Bytes> frames_of(const std::vector<LogLine>& lines, std::string_view kind);
using test_support::hex;

}  // namespace wine_test
