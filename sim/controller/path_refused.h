// Thrown when a path handed to the simulator (its link, its FIFO) already holds something the
// simulator would not make, or is in use by another simulator: nothing there is touched.
#pragma once

#include <stdexcept>

namespace sim {

struct PathRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace sim
