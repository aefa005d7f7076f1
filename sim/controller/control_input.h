// Where control lines come from: a descriptor the caller hands over (a pipe, standard input)
// or a FIFO the simulator makes. Read without waiting, before each request, so lines written
// before a request arrived apply to it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sim/controller/control_fifo.h"
#include "sim/controller/control_lines.h"
#include "sim/controller/control_source.h"

namespace sim {

class ControlInput final : public ControlSource {
  public:
    // Reads fd when it is not -1, or else a FIFO made at fifo_path when that is not empty.
    // Throws PathRefused for a FIFO path that holds something else, std::system_error.
    ControlInput(int fd, const std::string& fifo_path);

    int fd() const override { return fifo_ ? fifo_->fd() : fd_; }  // -1 when there is none
    // Hands every line that has arrived to take, and what happened to the input to note.
    void drain(const std::function<void(const ControlLine&)>& take,
               const std::function<void(std::string)>& note) override;

  private:
    int fd_ = -1;  // the caller's; not closed here
    std::optional<ControlFifo> fifo_;
    ControlLines lines_;
};

}  // namespace sim
