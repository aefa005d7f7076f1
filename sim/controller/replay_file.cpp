#include "sim/controller/replay_file.h"

#include "capture/capture_file.h"

namespace sim {

std::optional<ReplayPlan> load_replay_plan(const std::string& path, std::string* why) {
    const capture::ReadOutcome read = capture::read_capture_file(path);
    if (!read.ok()) {
        // A refusal of the file as a whole names the file itself.
        *why = read.line > 0
                   ? "capture " + path + " line " + std::to_string(read.line) + ": " + read.refused
                   : "capture refused: " + read.refused;
        return std::nullopt;
    }
    ReplayPlan plan;
    plan.source = path;
    plan.exchanges = exchanges_of(read.capture);
    if (plan.exchanges.empty()) {
        *why = "capture " + path + ": holds no request to replay";
        return std::nullopt;
    }
    return plan;
}

}  // namespace sim
