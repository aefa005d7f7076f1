// The two output styles of the tools: lines for a person, or one JSON object per call.
#pragma once

#include <string>

#include "tools/common/outcome.h"

namespace cli {

// "Pelmora_GetRcdTotalNum(port=3, addr=1) -> 1 (success)" and one indented line per output.
std::string human_report(const Outcome& outcome);

// {"verb":"total","function":"...","args":{...},"status":1,"ok":true,"result":{...}} and a
// newline.
std::string json_report(const Outcome& outcome);

}  // namespace cli
