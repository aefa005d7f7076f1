#include <winsock2.h>

#include "tools/bench/console/console_sockets.h"

namespace fee_bench::console {

netio::Socket new_listener(int family, int type, int protocol) {
    const SOCKET socket = ::WSASocketW(family, type, protocol, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket != INVALID_SOCKET) {
        const BOOL yes = TRUE;
        ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                     sizeof yes);
    }
    return socket;
}

// An accepted socket takes the listening one's non-blocking mode and inheritance; set again all
// the same, so that the gate never blocks on one.
netio::Socket accept_connection(netio::Socket listener) {
    const SOCKET socket = ::accept(listener, nullptr, nullptr);
    if (socket != INVALID_SOCKET) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
        netio::set_nonblocking(socket, true);
    }
    return socket;
}

void stop_sending(netio::Socket socket) {
    ::shutdown(socket, SD_SEND);
}

bool address_in_use(int error) {
    return error == WSAEADDRINUSE;
}

bool out_of_descriptors(int error) {
    return error == WSAEMFILE || error == WSAENOBUFS;
}

}  // namespace fee_bench::console
