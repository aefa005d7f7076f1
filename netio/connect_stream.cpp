#include "netio/connect_stream.h"

#include <cerrno>

#include "netio/poll.h"
#include "netio/resolve_stream.h"
#include "netio/socket_api.h"
#include "netio/stream_socket.h"

namespace netio {
namespace {

// A non-blocking connect, bounded by wait_ms.
UniqueSocket connect_bounded(const addrinfo& to, int wait_ms) {
    UniqueSocket socket = open_stream(to.ai_family);
    if (!socket) {
        return socket;
    }
    set_no_delay(socket.get());
    if (::connect(socket.get(), to.ai_addr, static_cast<socklen_t>(to.ai_addrlen)) == 0) {
        return socket;
    }
    const int error = last_error();
    if (!would_block(error) && error != EINPROGRESS) {
        return UniqueSocket();
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    if (!wait_writable(socket.get(), wait_ms) ||
        ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure),
                     &length) != 0 ||
        failure != 0) {
        return UniqueSocket();
    }
    return socket;
}

}  // namespace

StreamConnection connect_stream(const std::string& host, int port, int wait_ms) {
    start();
    StreamConnection out;
    const Resolved resolved = resolve_stream(host, port, false);
    if (!resolved.first) {
        out.unresolved = resolved.unresolved;
        return out;
    }
    out.socket = connect_bounded(*resolved.first, wait_ms);
    return out;
}

}  // namespace netio
