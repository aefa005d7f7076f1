#include "tools/bench/console/listen_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fee_bench::console {
namespace {

constexpr int kBacklog = 128;

int bound_port(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return -1;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

}  // namespace

ListenSocket listen_on(const std::string& address, int port) {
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
    const addrinfo first = *found;
    const int fd = ::socket(first.ai_family, first.ai_socktype | SOCK_CLOEXEC, first.ai_protocol);
    int failure = errno;
    if (fd >= 0) {
        // Lets a restarted console take its port back from connections in TIME_WAIT; it does
        // not let two sockets listen on one port (SO_REUSEPORT would, and is never set).
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        failure = ::bind(fd, first.ai_addr, first.ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0
                      ? 0
                      : errno;
    }
    ::freeaddrinfo(found);
    if (fd >= 0 && failure == 0) {
        return {fd, bound_port(fd)};
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (failure == EADDRINUSE) {
        throw PortInUse(port);
    }
    throw std::runtime_error("cannot listen on " + address + ":" + service + ": " +
                             std::strerror(failure));
}

}  // namespace fee_bench::console
