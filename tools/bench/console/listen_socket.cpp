/*
 * Opens a TCP socket that listens on the given address and port, and reports the port it ended up
 * on. listen_on resolves the address, creates the socket, binds it and starts listening, keeping
 * one error code along the way, then either hands the socket over or throws. bound_port asks the
 * system for the port, since a request for port 0 leaves the choice to it.
 */
#include "tools/bench/console/listen_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "tools/bench/console/console_sockets.h"

namespace fee_bench::console {
namespace {

constexpr int kBacklog = 128;

int bound_port(netio::Socket socket) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return -1;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

}  // namespace

ListenSocket listen_on(const std::string& address, int port) {
    netio::start();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
        error != 0) {
        throw std::runtime_error("cannot listen on " + address + ": " + ::gai_strerror(error));
    }
    // Only the first address found is tried. The copied struct still points into the list through
    // ai_addr, so the list has to outlive the bind.
    const addrinfo first = *found;
    netio::UniqueSocket socket(new_listener(first.ai_family, first.ai_socktype, first.ai_protocol));
    // The error is read at once, here and after bind or listen, because later calls such as
    // freeaddrinfo could overwrite it.
    int failure = netio::last_error();
    if (socket) {
        failure =
            ::bind(socket.get(), first.ai_addr, static_cast<socklen_t>(first.ai_addrlen)) == 0 &&
                    ::listen(socket.get(), kBacklog) == 0
                ? 0
                : netio::last_error();
    }
    ::freeaddrinfo(found);
    if (socket && failure == 0) {
        const int bound = bound_port(socket.get());
        // release gives up ownership, so closing the socket is now up to the caller.
        return {socket.release(), bound};
    }
    if (address_in_use(failure)) {
        throw PortInUse(port);
    }
    throw std::runtime_error("cannot listen on " + address + ":" + service + ": " +
                             netio::error_text(failure));
}

}  // namespace fee_bench::console
