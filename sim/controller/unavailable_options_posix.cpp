/*
 * Reports each option as available, since POSIX has what they need.
 */
#include "sim/controller/unavailable_options.h"

namespace sim {

std::optional<std::string> option_unavailable(std::string_view /*option*/) {
    return std::nullopt;
}

}  // namespace sim
