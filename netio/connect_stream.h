// A TCP connection for a client of the test equipment (the monitor between a host and a
// controller's server): to the first address the resolver gives, within a bounded wait.
#pragma once

#include <string>

#include "netio/socket.h"

namespace netio {

struct StreamConnection {
    UniqueSocket socket;     // non-blocking, sending small writes at once; empty on failure
    std::string unresolved;  // the resolver's words when host did not resolve, else empty
};

// A peer that has not taken the connection within wait_ms is a failure.
StreamConnection connect_stream(const std::string& host, int port, int wait_ms);

}  // namespace netio
