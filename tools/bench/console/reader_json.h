// The reader's bench directory as the console shows it: a card's sectors (blocks in hex, each
// trailer's keys and its access conditions in words), the images, the calls hosts made. Pure.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "sim/bench/call_line.h"
#include "sim/bench/card_image.h"

namespace fee_bench::console {

nlohmann::json card_json(std::string_view name, const simbench::Blocks& blocks);
// One entry of the image list: name, size ("1K", "4K"; null for a file that is no image),
// UID and whether its check byte holds.
nlohmann::json card_summary_json(std::string_view name, const simbench::Blocks* blocks);
nlohmann::json call_json(const simbench::CallRecord& call);

}  // namespace fee_bench::console
