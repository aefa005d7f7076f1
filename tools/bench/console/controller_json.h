// The controller simulator's state as the console shows it: counters, records, list, clock,
// date, rate, settings and the faults planned for the coming replies.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "sim/controller/controller_model.h"
#include "sim/controller/faults.h"

namespace fee_bench::console {

// The newest records the state carries; GET /api/controller/records has them all.
inline constexpr std::size_t kRecordsInState = 200;

nlohmann::json record_json(std::size_t index, const sim::Record& record);
nlohmann::json controller_json(const sim::ControllerModel& model, const sim::FaultPlan& faults);
// Records [from, from + count) of the model, oldest first.
nlohmann::json records_json(const sim::ControllerModel& model, std::size_t from, std::size_t count);

}  // namespace fee_bench::console
