// The simulator's options that need what this system lacks (a terminal, a FIFO, a link).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Why option cannot be used on this system; nothing when it can.
std::optional<std::string> option_unavailable(std::string_view option);

}  // namespace sim
