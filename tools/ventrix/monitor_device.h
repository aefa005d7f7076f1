// A serial device as one side of the line monitor. POSIX serves it; on Windows a device is
// refused with the reason, and the monitor runs between two TCP endpoints only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "netio/socket.h"

namespace ventrix_cli {

// Opens path at 9600 8N1 raw, non-blocking and held alone; the reason when it cannot (fd is then
// closed by the caller), else empty.
std::string open_device(const std::string& path, netio::Socket& fd);
// Reads what arrived: the count, 0 at the end of the line, -1 on failure; would_block is set
// when nothing had arrived.
std::ptrdiff_t read_device(netio::Socket fd, std::uint8_t* data, std::size_t capacity,
                           bool& would_block);
// Writes all of it, waiting a while for room; false when the line takes no more.
bool write_device(netio::Socket fd, const std::uint8_t* data, std::size_t count);
void close_device(netio::Socket fd);

}  // namespace ventrix_cli
