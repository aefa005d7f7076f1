// Two runs compared call by call: each call whose request, reply, verdict or result differs
// (with the first byte that differs), or whose reply came more than a margin earlier or later.
// Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/call_list.h"

namespace capture {

struct CallDifference {
    std::size_t call = 0;  // from 1
    std::string command;
    std::string what;  // "request differs at byte 9: 12 against 2F", ...
};

// Calls of a against those of b, in order; a call only one side has is a difference too.
std::vector<CallDifference> compare_calls(const std::vector<Call>& a, const std::vector<Call>& b,
                                          std::int64_t margin_us);

}  // namespace capture
