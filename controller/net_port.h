// A COM port that VENTRIX_PORTS maps to a TCP endpoint: the serial port's four operations
// over one connection made for the call. With VENTRIX_PORTS unset nothing here runs beyond
// reading the variable.
#pragma once

#include <cstdint>

namespace ventrix::net {

// -1 when VENTRIX_PORTS does not map port (the serial port serves the call). Otherwise the
// open's result: 1 once connected, 0 after the open message when the map refuses the port or
// the endpoint is refused, unreachable, unresolvable or silent for the connect bound (1 s).
int open_if_mapped(int port);

// The call's port is a mapped one: write, read and close come here.
bool in_use();

// The request (after the Telnet greeting, on rfc2217://), IAC escaped there. 1 when all went out.
int write(const std::uint8_t* data, std::uint32_t count, std::uint32_t* written);

// count data bytes within the read budget; 1 on time-out too (the frame checks catch a short
// reply). 0 when the connection ended or was reset first, or the server refused the
// COM-PORT-OPTION (the open message is shown then: the line could not be set up).
int read(std::uint8_t* data, std::uint32_t count, std::uint32_t* received);

void close();

}  // namespace ventrix::net
