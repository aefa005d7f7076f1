// The few socket calls of the console where POSIX and Winsock differ; the rest goes through
// netio.
#pragma once

#include "netio/socket.h"

namespace fee_bench::console {

// A socket to listen on, not inherited by child processes, bound so that no other socket can
// share its port (POSIX: SO_REUSEADDR, which lets a restarted console take its port back from
// connections in TIME_WAIT and nothing more; Windows: SO_EXCLUSIVEADDRUSE, since SO_REUSEADDR
// there would let a second listener take the port). kNoSocket on failure (last_error says why).
netio::Socket new_listener(int family, int type, int protocol);

// The next waiting connection, non-blocking and not inherited; kNoSocket when there is none or
// on failure (last_error says which).
netio::Socket accept_connection(netio::Socket listener);

// Sends nothing more: the client reads to the end of what was sent.
void stop_sending(netio::Socket socket);

bool address_in_use(int error);
// The process or the system has no descriptors left for another connection.
bool out_of_descriptors(int error);

}  // namespace fee_bench::console
