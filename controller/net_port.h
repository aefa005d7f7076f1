// A COM port that VENTRIX_PORTS maps to a TCP endpoint: the serial port's four operations
// over one connection made for the call. With VENTRIX_PORTS unset nothing here runs beyond
// reading the variable.
#pragma once

#include <cstdint>

#include "controller/com_port.h"

namespace ventrix::net {

// False when VENTRIX_PORTS does not map port (the serial port serves the call). Otherwise the
// open's result: Ok once connected; Failed after the open message when the map refuses the
// port or the endpoint is refused, unreachable, unresolvable or silent for the connect bound.
bool open_if_mapped(int port, PortResult& result);

// The call's port is a mapped one: write, read and close come here.
bool in_use();

// The request (after the Telnet greeting, on rfc2217://), IAC escaped there.
PortResult write(const std::uint8_t* data, std::uint32_t count);

// count data bytes within the read budget; TimedOut with fewer (the frame checks catch a short
// reply). Failed when the connection ended or was reset first, or the server refused the
// COM-PORT-OPTION (the open message is shown then: the line could not be set up).
PortResult read(std::uint8_t* data, std::uint32_t count);

void close();

}  // namespace ventrix::net
