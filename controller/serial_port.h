// The serial backend of the port seam (com_port.h): the same four operations on a COM device,
// once for Win32 and once for POSIX. com_port.cpp calls it for every port VENTRIX_PORTS does
// not map.
#pragma once

#include <cstdint>

#include "controller/com_port.h"

namespace ventrix::serial {

PortResult open(int port);
PortResult write(const std::uint8_t* data, std::uint32_t count);
PortResult read(std::uint8_t* data, std::uint32_t count);
void close();

}  // namespace ventrix::serial
