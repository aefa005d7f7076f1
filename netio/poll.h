// Waiting on several sockets at once: poll on POSIX, WSAPoll on Windows.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include <span>

#include "netio/socket.h"

namespace netio {

// Fields fd, events, revents; POLLIN, POLLOUT, POLLERR and POLLHUP as the platform defines
// them. Ask only for POLLIN and POLLOUT: Winsock refuses other requested events.
#ifdef _WIN32
using PollEntry = WSAPOLLFD;
#else
using PollEntry = pollfd;
#endif

// Waits until an entry is ready or timeout_ms passes (-1 waits for ever): the count of ready
// entries, 0 on time-out, -1 on failure (see last_error). An empty set just waits.
int poll(std::span<PollEntry> entries, int timeout_ms);

// Waits until socket can take more (or a connect has ended), through interruptions: false
// after timeout_ms, or when the socket reports an error or a hang-up.
bool wait_writable(Socket socket, int timeout_ms);
// Whether the peer closed its end (or the connection failed), so nothing more will come from
// it. Never waits, and takes no byte.
bool peer_closed(Socket socket);

}  // namespace netio
