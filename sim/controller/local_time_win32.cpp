#include "sim/controller/local_time.h"

namespace sim {

// The C runtime's own thread-safe form, with its arguments the other way round.
std::tm local_time(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

}  // namespace sim
