// Where a replay stands, as the console shows it: the capture, the position in it, the
// exchanges replayed and left, and the requests it held no reply for.
#pragma once

#include <nlohmann/json.hpp>

#include "sim/controller/replay.h"

namespace fee_bench::console {

nlohmann::json replay_json(const sim::ReplayStatus& status);

}  // namespace fee_bench::console
