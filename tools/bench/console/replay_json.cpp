/*
 * Turns a replay's status into one JSON object, with a row for each recent request that found no
 * reply. Exchange numbers held from 0 are shown from 1, and null marks what does not exist yet.
 */
#include "tools/bench/console/replay_json.h"

#include "capture/capture_text.h"
#include "sim/controller/frame_log.h"

namespace fee_bench::console {
namespace {

using Json = nlohmann::json;

Json unmatched_json(const sim::UnmatchedRequest& u) {
    Json row = {{"request", sim::hex(u.request)}, {"used_up", u.used_up}};
    if (u.nearest) {
        // Exchanges count from 1, as the log names them.
        row["nearest"] = {{"exchange", *u.nearest + 1},
                          {"request", sim::hex(u.nearest_request)},
                          {"differs_at", u.differs_at}};
    } else {
        // Set to null, not left out, so that each row has the same keys.
        row["nearest"] = nullptr;
    }
    return row;
}

}  // namespace

Json replay_json(const sim::ReplayStatus& status) {
    // Made an array from the start, so that with no unmatched requests it is written as [] and not
    // as null.
    Json unmatched = Json::array();
    for (const sim::UnmatchedRequest& u : status.recent_unmatched) {
        unmatched.push_back(unmatched_json(u));
    }
    // The position and its time are null together. A stored position of 4 is shown as 5, the
    // numbering that unmatched_json uses for the nearest exchange.
    return {
        {"capture", status.source},
        {"timing", std::string(sim::replay_timing_name(status.timing))},
        {"unmatched_policy", std::string(sim::unmatched_policy_name(status.unmatched_policy))},
        {"exchanges", status.exchanges},
        {"replayed", status.replayed},
        {"left", status.left()},
        {"position", status.position ? Json(*status.position + 1) : Json(nullptr)},
        {"position_time",
         status.position ? Json(capture::format_time(status.position_us)) : Json(nullptr)},
        {"unmatched", status.unmatched},
        {"recent_unmatched", std::move(unmatched)},
    };
}

}  // namespace fee_bench::console
