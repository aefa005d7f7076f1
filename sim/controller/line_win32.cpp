#include "netio/socket.h"
#include "sim/controller/line.h"

namespace sim {

// Every line here is a socket.
std::ptrdiff_t Line::write_some(const std::uint8_t* data, std::size_t count) {
    return netio::send_some(fd(), data, count);
}

}  // namespace sim
