// Keeps the model in its state file: read once at the start, rewritten whenever the model
// has changed since the last write. The file is locked for the keeper's life (a PathLock), so
// that two simulators never keep one state, each writing over what the other changed. Not
// synchronised: the controller holds its lock.
#pragma once

#include <optional>
#include <string>

#include "sim/controller/controller_model.h"
#ifndef _WIN32
#include "sim/controller/path_lock.h"
#endif

namespace sim {

class StateKeeper {
  public:
    // Keeps nothing when path is empty. Throws PathRefused while another simulator keeps path.
    explicit StateKeeper(std::string path);

    // What the file holds; nullopt when there is no file (or no path). Throws StateRefused
    // for a file that is not a valid state.
    std::optional<ModelState> load() const;
    // The state the file holds, or would hold before the first change.
    void set_saved(ModelState state) { saved_ = std::move(state); }
    // Rewrites the file when model has changed since; the reason when it could not.
    std::optional<std::string> keep(const ControllerModel& model);

  private:
    std::string path_;
#ifndef _WIN32
    std::optional<PathLock> lock_;  // Windows keeps no state file (state_keeper_win32.cpp)
#endif
    ModelState saved_;
};

}  // namespace sim
