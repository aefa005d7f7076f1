/*
 * Does the socket work on non-blocking descriptors and waits for them with poll, giving each wait
 * only what is left of the caller's deadline, so several addresses or partial sends share one
 * bound. connect_to turns the host into addresses and lets try_address attempt them one by one;
 * the descriptor it hands out is what send_all, receive_some and close work on. Failures come back
 * as an end plus the system's number, which error_words or resolver_words later puts into words.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/net/tcp_socket.h"

namespace ventrix::tcp {
namespace {

// ETIMEDOUT comes from the system or from try_address, which sets it when its own wait runs out;
// both count as TimedOut.
ConnectEnd classify(int error) {
    switch (error) {
        case ECONNREFUSED:
            return ConnectEnd::Refused;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
            return ConnectEnd::Unreachable;
        case ETIMEDOUT:
            return ConnectEnd::TimedOut;
        default:
            return ConnectEnd::Failed;
    }
}

// An IPv6 address gets brackets so that its colons stay apart from the port's: [::1]:7481. The
// longest result is 45 characters of address, two brackets, a colon, five digits and the
// terminator, 54 bytes of the 64. The question mark stays if the address cannot be converted.
void numeric_address(const addrinfo& ai, std::uint16_t port, char (&out)[kAddressSize]) {
    char host[INET6_ADDRSTRLEN] = "?";
    const void* raw =
        ai.ai_family == AF_INET6
            ? static_cast<const void*>(
                  &reinterpret_cast<const sockaddr_in6*>(ai.ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(ai.ai_addr)->sin_addr);
    inet_ntop(ai.ai_family, raw, host, sizeof host);
    const bool v6 = ai.ai_family == AF_INET6;
    std::snprintf(out, sizeof out, "%s%s%s:%u", v6 ? "[" : "", host, v6 ? "]" : "",
                  static_cast<unsigned>(port));
}

// One address: a non-blocking connect waited for until the deadline.
ConnectEnd try_address(const addrinfo& ai, const Deadline& deadline, int& fd, int& error) {
    // Non-blocking, so that connect returns at once and the deadline governs the wait.
    // Close-on-exec keeps the descriptor out of programs the host process starts.
    fd = socket(ai.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        error = errno;
        return ConnectEnd::Failed;
    }
    const int one = 1;
    // The result is not checked: a connection without the option still works, only small writes
    // may be held back.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    error = 0;
    // A connect can also succeed at once, and then error stays 0 and there is nothing to wait for.
    if (connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // Writable means only that the attempt is over, not that it succeeded. SO_ERROR tells
            // which: 0 for a connection, otherwise the reason, such as ECONNREFUSED.
            const int rc = poll(&p, 1, deadline.remaining_ms());
            socklen_t length = sizeof error;
            if (rc == 0) {
                // A poll that times out sets no errno, so the number is supplied here for classify
                // and the trace.
                error = ETIMEDOUT;
            } else if (rc < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
    }
    // The descriptor is closed on each failure, so the caller owns one only after Connected.
    if (error != 0) {
        ::close(fd);
        fd = -1;
        return classify(error);
    }
    return ConnectEnd::Connected;
}

}  // namespace

ConnectOutcome connect_to(const char* host, std::uint16_t port, const Deadline& deadline,
                          Handle& out) {
    ConnectOutcome outcome;
    out = kNoHandle;
    // A numeric IPv4 address needs no resolver (which reads its configuration every time).
    sockaddr_in v4{};
    if (inet_pton(AF_INET, host, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        addrinfo ai{};
        ai.ai_family = AF_INET;
        ai.ai_addr = reinterpret_cast<sockaddr*>(&v4);
        ai.ai_addrlen = sizeof v4;
        numeric_address(ai, port, outcome.address);
        int fd = -1;
        int error = 0;
        outcome.end = try_address(ai, deadline, fd, error);
        outcome.error = static_cast<unsigned long>(error);
        // After a failure fd is -1, the same value as kNoHandle.
        out = fd;
        return outcome;
    }
    char service[8];
    // The largest port, 65535, takes five digits and the terminator of the eight bytes.
    // AI_NUMERICSERV below spares the look-up of a service name.
    std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host, service, &hints, &found);
    if (rc != 0) {
        // EAI_SYSTEM means the reason is in errno. Reporting it as Failed rather than Unresolved
        // makes the trace take its words from the system's table, not the resolver's.
        outcome.end = rc == EAI_SYSTEM ? ConnectEnd::Failed : ConnectEnd::Unresolved;
        outcome.error = static_cast<unsigned long>(rc == EAI_SYSTEM ? errno : rc);
        return outcome;
    }
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        // An address that stays silent to the deadline leaves no time for the next. The outcome
        // then keeps the address and error of the last one tried.
        if (deadline.expired()) {
            outcome.end = ConnectEnd::TimedOut;
            break;
        }
        numeric_address(*ai, port, outcome.address);
        int fd = -1;
        int error = 0;
        outcome.end = try_address(*ai, deadline, fd, error);
        outcome.error = static_cast<unsigned long>(error);
        if (outcome.end == ConnectEnd::Connected) {
            out = fd;
            break;
        }
    }
    freeaddrinfo(found);
    return outcome;
}

IoEnd send_all(Handle handle, const std::uint8_t* data, std::size_t count, const Deadline& deadline,
               unsigned long& error) {
    const int fd = static_cast<int>(handle);
    std::size_t done = 0;
    while (done < count) {
        // Without MSG_NOSIGNAL a send on a connection the peer has closed raises SIGPIPE, which by
        // default ends the whole process; with it the call fails with EPIPE.
        const ssize_t n = send(fd, data + done, count - done, MSG_NOSIGNAL);
        if (n > 0) {
            // The system may take only part: after 3 of 8 bytes the next send starts at the fourth
            // with 5 to go.
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = static_cast<unsigned long>(errno);
            return IoEnd::Failed;
        }
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, deadline.remaining_ms()) == 0) {
            return IoEnd::TimedOut;
        }
    }
    return IoEnd::Done;
}

// capacity must be above zero: recv with no room returns 0, which would be taken for the peer's
// close.
IoEnd receive_some(Handle handle, std::uint8_t* data, std::size_t capacity,
                   const Deadline& deadline, std::size_t& received, unsigned long& error) {
    const int fd = static_cast<int>(handle);
    received = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int rc = poll(&p, 1, deadline.remaining_ms());
        if (rc == 0) {
            return IoEnd::TimedOut;
        }
        if (rc < 0) {
            // A signal cut the wait short; the next round waits only for the time still left.
            if (errno == EINTR) {
                continue;
            }
            error = static_cast<unsigned long>(errno);
            return IoEnd::Failed;
        }
        const ssize_t n = recv(fd, data, capacity, 0);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return IoEnd::Done;
        }
        if (n == 0) {
            return IoEnd::Closed;
        }
        // Readiness is no promise that recv finds bytes, so an empty or interrupted recv goes back
        // to waiting.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = static_cast<unsigned long>(errno);
            return IoEnd::Failed;
        }
    }
}

void close(Handle handle) {
    ::close(static_cast<int>(handle));
}

void error_words(unsigned long error, char* out, std::size_t size) {
    char buffer[128] = {};
    // glibc's strerror_r, which returns the text (g++ builds with _GNU_SOURCE).
    const char* words = strerror_r(static_cast<int>(error), buffer, sizeof buffer);
    // The returned pointer may refer to a fixed text and not to buffer, so it is the one to copy.
    std::snprintf(out, size, "%s", words);
}

void resolver_words(unsigned long error, char* out, std::size_t size) {
    std::snprintf(out, size, "%s", gai_strerror(static_cast<int>(error)));
}

// A map that does not fit still returns true but leaves out untouched, so too_long must be looked
// at before out is used.
bool read_port_map(char* out, std::size_t size, bool& too_long) {
    const char* value = std::getenv("VENTRIX_PORTS");
    too_long = false;
    if (value == nullptr || *value == '\0') {
        return false;
    }
    const std::size_t length = std::strlen(value);
    // Equal is already too long because of the terminator: a size of 8 takes 7 characters.
    too_long = length >= size;
    if (!too_long) {
        std::memcpy(out, value, length + 1);
    }
    return true;
}

}  // namespace ventrix::tcp
