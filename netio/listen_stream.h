// A listening TCP socket for a server of the test equipment: the first address the resolver
// gives for host, non-blocking, bound so that no other socket can share its port (see
// prepare_listener).
#pragma once

#include <string>

#include "netio/socket.h"

namespace netio {

struct StreamListener {
    UniqueSocket socket;     // empty on failure
    int error = 0;           // the failed socket call's error (last_error's numbers)
    std::string unresolved;  // the resolver's words when host did not resolve, else empty
};

// port 0 picks a free port (local_port tells which).
StreamListener listen_stream(const std::string& host, int port, int backlog);

// The port a socket is bound to; -1 when the platform cannot say.
int local_port(Socket socket);

// The address a socket is bound to, in numbers: an IPv4 address mapped into IPv6 as IPv4.
struct LocalAddress {
    std::string host;  // "127.0.0.1", "::1"; empty when the platform cannot say
    int port = -1;
    bool v6 = false;        // host is an IPv6 address (written in brackets before a port)
    bool loopback = false;  // 127.0.0.0/8 or ::1
};
LocalAddress local_address(Socket socket);

}  // namespace netio
