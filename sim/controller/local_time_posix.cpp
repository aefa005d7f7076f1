/*
 * Converts with localtime_r, which fills the caller's own struct instead of shared static storage.
 */
#include "sim/controller/local_time.h"

namespace sim {

std::tm local_time(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace sim
