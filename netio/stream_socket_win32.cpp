#include <winsock2.h>
#include <ws2tcpip.h>

#include "netio/stream_socket.h"

namespace netio {

UniqueSocket open_stream(int family) {
    start();
    UniqueSocket socket(
        WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (socket && !set_nonblocking(socket.get(), true)) {
        socket.reset();
    }
    return socket;
}

UniqueSocket accept_stream(Socket listener) {
    // An accepted socket takes its listener's modes, non-blocking and not inherited included;
    // set anyway, as that is cheap and does not rest on how the listener was made.
    UniqueSocket socket(::accept(listener, nullptr, nullptr));
    if (socket) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(socket.get()), HANDLE_FLAG_INHERIT, 0);
    }
    if (socket && !set_nonblocking(socket.get(), true)) {
        socket.reset();
    }
    return socket;
}

bool prepare_listener(Socket listener) {
    const BOOL one = TRUE;
    return ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                        reinterpret_cast<const char*>(&one), sizeof one) == 0;
}

bool set_no_delay(Socket socket) {
    const BOOL one = TRUE;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                        sizeof one) == 0;
}

bool reset_on_close(Socket socket) {
    const linger hard{1, 0};
    return ::setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
                        sizeof hard) == 0;
}

}  // namespace netio
