// A pseudo-terminal of the simulator's own: a host opens its slave side (or a symlink to it)
// as its serial port. The simulator keeps a slave descriptor of its own open, so the host's
// opens and closes never hang the line up. When the line vanishes a fresh pseudo-terminal
// takes its place and the links follow.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/controller/line.h"
#include "sim/controller/link_claim.h"
#include "sim/controller/unique_fd.h"

namespace sim {

class PtyLine final : public Line {
  public:
    PtyLine();  // throws std::system_error
    ~PtyLine() override;
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    int fd() const override { return terminal_.master.get(); }
    std::string path() const override;
    LineRead read(std::span<std::uint8_t> buffer) override;
    void recover(const std::string& why, LineHost& host) override;
    void hang_up(LineHost& host) override;
    void link(const std::string& path) override;

  private:
    struct Terminal {
        UniqueFd master;
        UniqueFd slave;  // ours, held open for the terminal's whole life
        std::string path;
    };
    static Terminal open_terminal();
    void renew(LineHost& host);
    // Re-points the links at the current slave; notes for those no longer ours.
    std::vector<std::string> repoint_links();

    mutable std::mutex mutex_;  // guards the path and the links; the master is the thread's
    Terminal terminal_;
    std::vector<std::unique_ptr<LinkClaim>> links_;
};

}  // namespace sim
