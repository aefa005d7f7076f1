// A COM port that VENTRIX_PORTS maps to a TCP endpoint: the serial port's four operations
// over one connection made for the call. With VENTRIX_PORTS unset nothing here runs beyond
// reading the variable.
#pragma once

#include <cstdint>

#include "controller/com_port.h"
#include "controller/port_map.h"

namespace ventrix::net {

// How long a connect may take. A lost SYN is sent again after the system's initial
// retransmission time-out: 1 s on Linux (and so under Wine), 3 s on Windows. The bound lets
// one such retry, answered within half a second, through on both: a bound of 1000 ms failed
// a call whenever Linux's retry came at 1 s, as it does when a device server's queue is full
// for a moment.
inline constexpr int kConnectBudgetMs = 3500;

// False when VENTRIX_PORTS does not map port (the serial port serves the call). Otherwise the
// open's result: Ok once connected and purged; Failed after the open message when the map
// refuses the port, the endpoint is refused, unreachable, unresolvable or silent for the
// connect bound, or the server refused the COM-PORT-OPTION.
bool open_if_mapped(int port, PortResult& result);

// The call's port is a mapped one: write, read and close come here.
bool in_use();

// The request (after the answers to the server's negotiation, on rfc2217://), IAC escaped
// there.
PortResult write(const std::uint8_t* data, std::uint32_t count);

// count data bytes within the read budget; TimedOut with fewer (the frame checks catch a short
// reply). Failed when the connection ended or was reset first, or the server refused the
// COM-PORT-OPTION (the open message is shown then: the line could not be set up). Nothing is
// sent meanwhile.
PortResult read(std::uint8_t* data, std::uint32_t count);

void close();

// For the trace of an exchange that failed on a mapped port: what the connection showed.
struct CallFacts {
    PortScheme scheme = PortScheme::Tcp;
    bool negotiated = false;  // the server sent a Telnet command during the call
    bool ended = false;       // the server closed or reset the connection during the read
};
CallFacts facts();
// The data bytes that have arrived since the read, without waiting for more, up to a line end:
// the rest of a line of text a device server sent in place of a reply.
std::size_t read_arrived_line(std::uint8_t* out, std::size_t size);

}  // namespace ventrix::net
