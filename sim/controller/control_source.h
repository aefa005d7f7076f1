// Where the serving thread's control lines come from, as the serve loop sees it: a socket to
// wait on, and a drain of the lines that have arrived.
#pragma once

#include <functional>
#include <string>

#include "netio/socket.h"
#include "sim/controller/control_lines.h"

namespace sim {

class ControlSource {
  public:
    virtual ~ControlSource() = default;
    ControlSource() = default;
    ControlSource(const ControlSource&) = delete;
    ControlSource& operator=(const ControlSource&) = delete;

    // Readable when lines (or the end) arrive; netio::kNoSocket while there is nothing to read.
    virtual netio::Socket fd() const = 0;
    // Hands every line that has arrived to take, and what happened to the input to note.
    virtual void drain(const std::function<void(const ControlLine&)>& take,
                       const std::function<void(std::string)>& note) = 0;
};

}  // namespace sim
