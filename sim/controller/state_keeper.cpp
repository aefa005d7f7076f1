/*
 * Joins the model to its file: the path is locked at construction, and keep compares the whole
 * model with the last saved state to skip needless writes.
 */
#include "sim/controller/state_keeper.h"

#include "sim/controller/state_file.h"

namespace sim {

StateKeeper::StateKeeper(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) {
        lock_.emplace(path_);
    }
}

std::optional<ModelState> StateKeeper::load() const {
    if (path_.empty()) {
        return std::nullopt;
    }
    return load_state(path_);
}

std::optional<std::string> StateKeeper::keep(const ControllerModel& model) {
    if (path_.empty()) {
        return std::nullopt;
    }
    ModelState now = model.state();
    if (now == saved_) {
        return std::nullopt;
    }
    if (std::optional<std::string> error = save_state(path_, now)) {
        return error;
    }
    // Updated only after a successful write, so a failed one is tried again at the next call.
    saved_ = std::move(now);
    return std::nullopt;
}

}  // namespace sim
