#include "netio/listen_stream.h"

#include "netio/socket_api.h"
#include "netio/stream_socket.h"

namespace netio {

StreamListener listen_stream(const std::string& host, int port, int backlog) {
    start();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    StreamListener out;
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        out.unresolved = ::gai_strerror(rc);
        return out;
    }
    UniqueSocket socket = open_stream(found->ai_family);
    const bool ok =
        socket && prepare_listener(socket.get()) &&
        ::bind(socket.get(), found->ai_addr, static_cast<socklen_t>(found->ai_addrlen)) == 0 &&
        ::listen(socket.get(), backlog) == 0;
    out.error = ok ? 0 : last_error();
    ::freeaddrinfo(found);
    if (ok) {
        out.socket = std::move(socket);
    }
    return out;
}

int local_port(Socket socket) {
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

}  // namespace netio
