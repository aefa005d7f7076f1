// Keeps the model in its state file: read once at the start, rewritten whenever the model
// has changed since the last write. Not synchronised: the controller holds its lock.
#pragma once

#include <optional>
#include <string>

#include "sim/controller/controller_model.h"

namespace sim {

class StateKeeper {
  public:
    // Keeps nothing when path is empty.
    explicit StateKeeper(std::string path) : path_(std::move(path)) {}

    // What the file holds; nullopt when there is no file (or no path). Throws StateRefused
    // for a file that is not a valid state.
    std::optional<ModelState> load() const;
    // The state the file holds, or would hold before the first change.
    void set_saved(ModelState state) { saved_ = std::move(state); }
    // Rewrites the file when model has changed since; the reason when it could not.
    std::optional<std::string> keep(const ControllerModel& model);

  private:
    std::string path_;
    ModelState saved_;
};

}  // namespace sim
