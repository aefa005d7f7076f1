// The FIFO that control lines arrive on. It may replace only a FIFO (which holds nothing) that
// no running simulator reads (its PathLock tells), and removes at the end only the FIFO it
// made, while that is still what lies at the path.
// Each writer's input ends where that writer closes: after the end of input the reader
// reopens the FIFO, so the next writer's text starts a line of its own.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "sim/controller/path_lock.h"
#include "sim/controller/unique_fd.h"

namespace sim {

class ControlFifo {
  public:
    // Makes the FIFO and opens it for reading without waiting for a writer. Throws
    // PathRefused when path holds anything but a FIFO or another simulator reads it,
    // std::system_error otherwise.
    explicit ControlFifo(std::string path);
    ~ControlFifo();
    ControlFifo(const ControlFifo&) = delete;
    ControlFifo& operator=(const ControlFifo&) = delete;

    int fd() const { return reader_.get(); }
    // A fresh reader after the last writer closed; false (and no reader) when the path no
    // longer holds our FIFO.
    bool reopen();
    const std::string& path() const { return path_; }

  private:
    UniqueFd open_ours() const;

    std::string path_;
    std::optional<PathLock> lock_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    UniqueFd reader_;
};

}  // namespace sim
