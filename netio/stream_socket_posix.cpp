/*
 * Creates TCP sockets and sets their options, one system call each.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "netio/stream_socket.h"

namespace netio {

UniqueSocket open_stream(int family) {
    // Both flags go in with the creating call, so no other thread can fork and exec before
    // close-on-exec is set.
    return UniqueSocket(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

UniqueSocket accept_stream(Socket listener) {
    return UniqueSocket(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

bool prepare_listener(Socket listener) {
    const int one = 1;
    return ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

bool set_no_delay(Socket socket) {
    const int one = 1;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

bool reset_on_close(Socket socket) {
    // Linger on with zero seconds: close drops unsent data and sends the reset.
    const linger hard{1, 0};
    return ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard) == 0;
}

}  // namespace netio
