#include "netio/listen_stream.h"

#include <cstring>

#include "netio/resolve_stream.h"
#include "netio/socket_api.h"
#include "netio/stream_socket.h"

namespace netio {

StreamListener listen_stream(const std::string& host, int port, int backlog) {
    start();
    StreamListener out;
    const Resolved resolved = resolve_stream(host, port, true);
    if (!resolved.first) {
        out.unresolved = resolved.unresolved;
        return out;
    }
    const addrinfo& first = *resolved.first;
    UniqueSocket socket = open_stream(first.ai_family);
    const bool ok =
        socket && prepare_listener(socket.get()) &&
        ::bind(socket.get(), first.ai_addr, static_cast<socklen_t>(first.ai_addrlen)) == 0 &&
        ::listen(socket.get(), backlog) == 0;
    out.error = ok ? 0 : last_error();
    if (ok) {
        out.socket = std::move(socket);
    }
    return out;
}

int local_port(Socket socket) {
    return local_address(socket).port;
}

LocalAddress local_address(Socket socket) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    LocalAddress out;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return out;
    }
    char text[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        out.port = ntohs(in6->sin6_port);
        if (!IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            out.host = text;
            out.v6 = true;
            out.loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
            return out;
        }
        std::memcpy(&v4, &in6->sin6_addr.s6_addr[12], sizeof v4);
    } else {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&address);
        out.port = ntohs(in4->sin_port);
        v4 = in4->sin_addr;
    }
    ::inet_ntop(AF_INET, &v4, text, sizeof text);
    out.host = text;
    out.loopback = (ntohl(v4.s_addr) >> 24) == 127;
    return out;
}

}  // namespace netio
