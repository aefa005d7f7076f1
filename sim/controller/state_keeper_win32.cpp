#include <stdexcept>

#include "sim/controller/state_keeper.h"

namespace sim {

// A state file needs its lock and its safe rewrite, written for POSIX only: refused here, so
// no two simulators ever keep one file unguarded. With no path a keeper keeps nothing, as on
// POSIX.
StateKeeper::StateKeeper(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) {
        throw std::invalid_argument("state file " + path_ +
                                    ": a state file is not kept on Windows");
    }
}

std::optional<ModelState> StateKeeper::load() const {
    return std::nullopt;
}

std::optional<std::string> StateKeeper::keep(const ControllerModel& /*model*/) {
    return std::nullopt;
}

}  // namespace sim
