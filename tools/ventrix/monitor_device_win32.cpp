#include "tools/ventrix/monitor_device.h"

namespace ventrix_cli {

std::string open_device(const std::string& path, netio::Socket& fd) {
    fd = netio::kNoSocket;
    return path +
           ": a serial device is watched on Linux only; on Windows the monitor runs between "
           "two TCP endpoints (tcp:// or rfc2217:// on both sides)";
}

// Never reached: no device opens here.
std::ptrdiff_t read_device(netio::Socket /*fd*/, std::uint8_t* /*data*/, std::size_t /*capacity*/,
                           bool& would_block) {
    would_block = false;
    return -1;
}

bool write_device(netio::Socket /*fd*/, const std::uint8_t* /*data*/, std::size_t /*count*/) {
    return false;
}

void close_device(netio::Socket /*fd*/) {}

}  // namespace ventrix_cli
