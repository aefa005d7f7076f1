// A capture file (or a VENTRIX_TRACE file) made ready to replay: read whole, as capture files
// are read, before anything is served.
#pragma once

#include <optional>
#include <string>

#include "sim/controller/replay.h"

namespace sim {

// The file's exchanges (timing and unmatched policy left at their defaults), or nothing with
// why: the file's name, the line refused and the reason, or that it holds no request.
std::optional<ReplayPlan> load_replay_plan(const std::string& path, std::string* why);

}  // namespace sim
