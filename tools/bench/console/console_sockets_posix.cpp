/*
 * Makes the socket calls directly and leaves errno as the failed call set it, for the two error
 * tests to sort.
 */
#include <sys/socket.h>

#include <cerrno>

#include "tools/bench/console/console_sockets.h"

namespace fee_bench::console {

netio::Socket new_listener(int family, int type, int protocol) {
    // The flag goes into the call itself, so a child started on another thread cannot inherit the
    // descriptor in between.
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd >= 0) {
        // Never SO_REUSEPORT, which would let two sockets listen on one port.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    }
    return fd;
}

netio::Socket accept_connection(netio::Socket listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

void stop_sending(netio::Socket socket) {
    ::shutdown(socket, SHUT_WR);
}

bool address_in_use(int error) {
    return error == EADDRINUSE;
}

bool out_of_descriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

}  // namespace fee_bench::console
