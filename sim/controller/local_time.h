// The calendar time of a moment in this machine's zone, safely from any thread.
#pragma once

#include <ctime>

namespace sim {

std::tm local_time(std::time_t seconds);

}  // namespace sim
