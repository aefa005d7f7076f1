/*
 * Sends reply bytes with a single write(2), which may be partial.
 */
#include "sim/controller/line.h"

#include <unistd.h>

namespace sim {

std::ptrdiff_t Line::write_some(const std::uint8_t* data, std::size_t count) {
    return write(fd(), data, count);
}

}  // namespace sim
