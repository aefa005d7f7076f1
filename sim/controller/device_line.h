// A serial device that exists already (a USB adapter on a cable to the host, one end of a
// linked pseudo-terminal pair), served at 9600 8N1 raw and held exclusively, as the host's
// library holds its port. When it fails it is tried again every second until it is back.
#pragma once

#include <string>

#include "sim/controller/line.h"
#include "sim/controller/unique_fd.h"

namespace sim {

class DeviceLine final : public Line {
  public:
    // Throws PathRefused for a device that is no terminal or is in use, std::system_error
    // when it cannot be opened.
    explicit DeviceLine(std::string path);
    ~DeviceLine() override;
    DeviceLine(const DeviceLine&) = delete;
    DeviceLine& operator=(const DeviceLine&) = delete;

    int fd() const override { return device_.get(); }
    std::string path() const override { return path_; }
    LineRead read(std::span<std::uint8_t> buffer) override;
    void recover(const std::string& why, LineHost& host) override;
    void hang_up(LineHost& host) override;
    // Always refused: a link is kept only to the simulator's own pseudo-terminal.
    void link(const std::string& path) override;

  private:
    static UniqueFd open_device(const std::string& path);
    void release();

    const std::string path_;
    UniqueFd device_;
};

}  // namespace sim
