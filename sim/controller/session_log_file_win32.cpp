#include <stdexcept>

#include "sim/controller/session_log.h"

namespace sim {

// The log's safe open (never through a link, never into a FIFO, never the state file) is
// written for POSIX only: refused here rather than opened without those checks.
void SessionLog::open_file(const std::string& path, const std::string& /*kept_state*/) {
    throw std::invalid_argument("log file " + path + ": a log file is not kept on Windows");
}

}  // namespace sim
