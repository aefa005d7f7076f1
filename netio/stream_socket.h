// The TCP sockets a server makes, with the platform's flags: non-blocking, and kept from the
// programs it starts.
#pragma once

#include "netio/socket.h"

namespace netio {

// A non-blocking stream socket of family (AF_INET, AF_INET6); kNoSocket on failure (see
// last_error).
UniqueSocket open_stream(int family);
// A pending connection of listener, non-blocking; kNoSocket when none waits or on failure.
UniqueSocket accept_stream(Socket listener);
// Lets a listener bind its port again at once after a restart (SO_REUSEADDR on POSIX), but on
// Windows keeps any other socket from binding the same port (SO_EXCLUSIVEADDRUSE).
bool prepare_listener(Socket listener);
// Sends small writes at once (TCP_NODELAY).
bool set_no_delay(Socket socket);
// Makes the coming close a reset (RST) instead of an orderly end of stream.
bool reset_on_close(Socket socket);

}  // namespace netio
