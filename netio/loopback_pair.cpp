/*
 * Builds the pair within one thread: a listener on a port the system picks, a client connected to
 * it, then accepts until the client's own connection turns up. The first socket returned is the
 * accepted end, the second the connecting one. Each socket sits in a UniqueSocket, so a throw
 * closes those already made.
 */
#include "netio/loopback_pair.h"

#include <system_error>

#include "netio/socket_api.h"

namespace netio {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(last_error(), socket_category(), what);
}

sockaddr_in loopback_any_port() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool same_address(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

std::pair<UniqueSocket, UniqueSocket> loopback_pair() {
    start();
    UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = loopback_any_port();
    socklen_t length = sizeof address;
    // Port 0 asks bind for a free port; getsockname writes the chosen one back into address for
    // connect.
    if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        fail("listen on loopback");
    }
    UniqueSocket client(::socket(AF_INET, SOCK_STREAM, 0));
    // Succeeds before any accept, because the listener's backlog holds the finished connection.
    if (!client || ::connect(client.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
        fail("connect on loopback");
    }
    sockaddr_in client_address{};
    socklen_t client_length = sizeof client_address;
    ::getsockname(client.get(), reinterpret_cast<sockaddr*>(&client_address), &client_length);
    // Another program on this machine could connect to the listener first: take only ours.
    for (;;) {
        sockaddr_in peer{};
        socklen_t peer_length = sizeof peer;
        UniqueSocket accepted(
            ::accept(listener.get(), reinterpret_cast<sockaddr*>(&peer), &peer_length));
        if (!accepted) {
            fail("accept on loopback");
        }
        // A stranger's socket closes as accepted leaves scope, and the loop waits again.
        if (same_address(peer, client_address)) {
            return {std::move(accepted), std::move(client)};
        }
    }
}

}  // namespace netio
