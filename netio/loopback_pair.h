// Two blocking TCP sockets connected to each other over 127.0.0.1.
#pragma once

#include <utility>

#include "netio/socket.h"

namespace netio {

// Throws std::system_error when the pair cannot be made.
std::pair<UniqueSocket, UniqueSocket> loopback_pair();

}  // namespace netio
