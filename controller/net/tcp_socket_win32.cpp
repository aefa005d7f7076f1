// Winsock, loaded by name the first time a mapped port is opened and kept for the life of the
// process: the library's import table names no socket library, and a host that maps no port
// never loads one. Only the types and constants come from the headers.
// winsock2.h must come before windows.h.
#include <winsock2.h>
// clang-format off
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cstring>

#include "controller/net/tcp_socket.h"
#include "platform/trace_text.h"

namespace ventrix::tcp {
namespace {

// The functions looked up in the library, under names of their own. decltype uses only the
// headers' declarations, so nothing here makes the linker import them. connect_to is what fills
// the table, so the calls that take a handle rely on one it gave out.
struct Winsock {
    bool tried = false;
    bool ready = false;
    decltype(&::WSAStartup) startup = nullptr;
    decltype(&::WSAGetLastError) last_error = nullptr;
    decltype(&::getaddrinfo) resolve = nullptr;
    decltype(&::freeaddrinfo) free_resolved = nullptr;
    decltype(&::socket) open_socket = nullptr;
    decltype(&::ioctlsocket) control = nullptr;
    decltype(&::setsockopt) set_option = nullptr;
    decltype(&::getsockopt) get_option = nullptr;
    decltype(&::connect) connect_socket = nullptr;
    decltype(&::select) wait = nullptr;
    decltype(&::send) send_bytes = nullptr;
    decltype(&::recv) receive_bytes = nullptr;
    decltype(&::closesocket) close_socket = nullptr;
    // May be null even when ready is true; numeric_address checks it before use.
    decltype(&::inet_ntop) address_text = nullptr;
};

Winsock g_winsock;

// Text into out, cut to fit and terminated as snprintf leaves it. The C library's formatted
// printing is not used here: it would bring its floating-point and locale code into the DLL.
void copy_text(const platform::TraceText& text, char* out, std::size_t size) {
    // size must be at least 1, or size - 1 wraps round to a huge number and the terminator has no
    // place.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.c_str(), n);
    out[n] = '\0';
}

// GetProcAddress's type says nothing of the function's; the casts pass through void (*)(),
// which every function pointer type converts to and from.
template <typename F>
bool find(HMODULE module, const char* name, F& out) {
    const FARPROC p = GetProcAddress(module, name);
    out = reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
    return p != nullptr;
}

// Loads the library and looks up the functions on the first call; later calls return the first
// one's result, good or bad.
bool load_winsock() {
    Winsock& w = g_winsock;
    if (w.tried) {
        return w.ready;
    }
    // Set before anything can fail, so a missing library is not searched for again at every open.
    w.tried = true;
    const HMODULE module = LoadLibraryA("ws2_32.dll");
    if (module == nullptr) {
        return false;
    }
    // The chain stops at the first missing name and leaves the pointers after it null. ready then
    // stays false, and connect_to gives up before it uses them.
    const bool all =
        find(module, "WSAStartup", w.startup) && find(module, "WSAGetLastError", w.last_error) &&
        find(module, "getaddrinfo", w.resolve) && find(module, "freeaddrinfo", w.free_resolved) &&
        find(module, "socket", w.open_socket) && find(module, "ioctlsocket", w.control) &&
        find(module, "setsockopt", w.set_option) && find(module, "getsockopt", w.get_option) &&
        find(module, "connect", w.connect_socket) && find(module, "select", w.wait) &&
        find(module, "send", w.send_bytes) && find(module, "recv", w.receive_bytes) &&
        find(module, "closesocket", w.close_socket);
    find(module, "inet_ntop", w.address_text);  // for the trace only; older systems lack it
    WSADATA data{};
    // Winsock refuses other calls until WSAStartup has succeeded, so that is part of being ready.
    // Testing all first keeps a null startup from being called. No WSACleanup follows, as the
    // library stays in use until the process ends.
    w.ready = all && w.startup(MAKEWORD(2, 2), &data) == 0;
    return w.ready;
}

ConnectEnd classify(int error) {
    switch (error) {
        case WSAECONNREFUSED:
            return ConnectEnd::Refused;
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAENETDOWN:
        case WSAEHOSTDOWN:
            return ConnectEnd::Unreachable;
        case WSAETIMEDOUT:
            return ConnectEnd::TimedOut;
        default:
            return ConnectEnd::Failed;
    }
}

// timeval wants whole seconds and the rest in microseconds: 3500 ms becomes 3 and 500000.
timeval remaining(const Deadline& deadline) {
    const int ms = deadline.remaining_ms();
    return timeval{ms / 1000, (ms % 1000) * 1000};
}

// select on one socket, without the fd_set macros (FD_ISSET calls into the socket library).
int wait_for(SOCKET s, bool write, const Deadline& deadline, bool& failed) {
    // Winsock's fd_set is a count and an array of sockets, so one entry is filled in by hand.
    // select needs fresh sets for each call, because it rewrites them to hold only the sockets
    // that are ready.
    fd_set ready{};
    ready.fd_count = 1;
    ready.fd_array[0] = s;
    fd_set broken{};
    broken.fd_count = 1;
    broken.fd_array[0] = s;
    timeval left = remaining(deadline);
    // Winsock reports a failed connect in the third set and not as writable, so a wait for writing
    // has to watch both; with the write set alone a refused connect would look like a time-out.
    // The first argument is ignored on Windows.
    const int rc = g_winsock.wait(0, write ? nullptr : &ready, write ? &ready : nullptr,
                                  write ? &broken : nullptr, &left);
    // A time-out gives 0 with failed false, since select has emptied the sets. Without write,
    // failed can only mean that select itself went wrong.
    failed = rc == SOCKET_ERROR || (write && broken.fd_count > 0);
    return rc;
}

void numeric_address(const addrinfo& ai, std::uint16_t port, char (&out)[kAddressSize]) {
    char host[INET6_ADDRSTRLEN] = "?";
    const bool v6 = ai.ai_family == AF_INET6;
    void* raw = v6 ? static_cast<void*>(&reinterpret_cast<sockaddr_in6*>(ai.ai_addr)->sin6_addr)
                   : static_cast<void*>(&reinterpret_cast<sockaddr_in*>(ai.ai_addr)->sin_addr);
    // Without inet_ntop the host stays a question mark and the trace shows ?:7481; the connect
    // does not depend on this text.
    if (g_winsock.address_text != nullptr) {
        g_winsock.address_text(ai.ai_family, raw, host, sizeof host);
    }
    platform::TraceText text;
    text.add(v6 ? "[" : "").add(host).add(v6 ? "]" : "").add(":").number(port);
    copy_text(text, out, sizeof out);
}

ConnectEnd try_address(const addrinfo& ai, const Deadline& deadline, SOCKET& s, int& error) {
    const Winsock& w = g_winsock;
    s = w.open_socket(ai.ai_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = w.last_error();
        return ConnectEnd::Failed;
    }
    // In blocking mode connect would wait as long as the system likes, past the deadline. The cast
    // is there because FIONBIO is an unsigned constant and ioctlsocket takes a long.
    u_long non_blocking = 1;
    w.control(s, static_cast<long>(FIONBIO), &non_blocking);
    const BOOL one = TRUE;
    w.set_option(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    error = 0;
    if (w.connect_socket(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) != 0) {
        error = w.last_error();
        // Winsock's way of saying that the connect is under way, where POSIX says EINPROGRESS.
        if (error == WSAEWOULDBLOCK) {
            bool failed = false;
            const int rc = wait_for(s, true, deadline, failed);
            int length = sizeof error;
            // Still holds WSAEWOULDBLOCK, which would turn a connect that then succeeds into a
            // failure below.
            error = 0;
            if (rc == 0) {
                // A select that times out sets no error, so the number is supplied here.
                error = WSAETIMEDOUT;
            } else if (failed) {
                // SO_ERROR holds the reason the connect failed, such as WSAECONNREFUSED, for
                // classify to sort.
                w.get_option(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
                error = error == 0 ? w.last_error() : error;
            }
        }
    }
    // Closing the socket here means a failed address leaves nothing for connect_to to release
    // before it tries the next.
    if (error != 0) {
        w.close_socket(s);
        s = INVALID_SOCKET;
        return classify(error);
    }
    return ConnectEnd::Connected;
}

}  // namespace

ConnectOutcome connect_to(const char* host, std::uint16_t port, const Deadline& deadline,
                          Handle& out) {
    ConnectOutcome outcome;
    out = kNoHandle;
    // Must come first: each socket call below goes through a pointer that is null until the
    // library is loaded.
    if (!load_winsock()) {
        outcome.end = ConnectEnd::NoLibrary;
        outcome.error = GetLastError();
        return outcome;
    }
    const Winsock& w = g_winsock;
    char service[8];
    platform::TraceText digits;
    digits.number(port);
    copy_text(digits, service, sizeof service);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int rc = w.resolve(host, service, &hints, &found);
    // getaddrinfo returns the Winsock error number itself, so it is stored as it is, and there is
    // no separate case for a system error.
    if (rc != 0) {
        outcome.end = ConnectEnd::Unresolved;
        outcome.error = static_cast<unsigned long>(rc);
        return outcome;
    }
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        // One deadline covers all addresses: with a bound of 3500 ms, a first address refused
        // after 1000 ms leaves 2500 ms for the rest.
        if (deadline.expired()) {
            outcome.end = ConnectEnd::TimedOut;
            break;
        }
        numeric_address(*ai, port, outcome.address);
        SOCKET s = INVALID_SOCKET;
        int error = 0;
        outcome.end = try_address(*ai, deadline, s, error);
        outcome.error = static_cast<unsigned long>(error);
        if (outcome.end == ConnectEnd::Connected) {
            out = static_cast<Handle>(s);
            break;
        }
    }
    // The list also holds the socket addresses that try_address reads, so it is freed only after
    // the loop.
    w.free_resolved(found);
    return outcome;
}

IoEnd send_all(Handle handle, const std::uint8_t* data, std::size_t count, const Deadline& deadline,
               unsigned long& error) {
    const auto s = static_cast<SOCKET>(handle);
    std::size_t done = 0;
    while (done < count) {
        const int n = g_winsock.send_bytes(s, reinterpret_cast<const char*>(data + done),
                                           static_cast<int>(count - done), 0);
        // A short send moves done forward and tries again at once; the wait is reached only when
        // the socket takes nothing.
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // Read straight after the send, before another Winsock call can replace it.
        const int e = g_winsock.last_error();
        if (e != WSAEWOULDBLOCK) {
            error = static_cast<unsigned long>(e);
            return IoEnd::Failed;
        }
        bool failed = false;
        // Only a time-out ends the loop here. After any other result it goes back to send, whose
        // own result decides.
        if (wait_for(s, true, deadline, failed) == 0) {
            return IoEnd::TimedOut;
        }
    }
    return IoEnd::Done;
}

IoEnd receive_some(Handle handle, std::uint8_t* data, std::size_t capacity,
                   const Deadline& deadline, std::size_t& received, unsigned long& error) {
    const auto s = static_cast<SOCKET>(handle);
    received = 0;
    for (;;) {
        // Tries to receive before it waits, so bytes already there are taken without a select,
        // even when the deadline has passed. capacity must be above zero, as a return of 0 is read
        // as the peer's close.
        const int n = g_winsock.receive_bytes(s, reinterpret_cast<char*>(data),
                                              static_cast<int>(capacity), 0);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return IoEnd::Done;
        }
        if (n == 0) {
            return IoEnd::Closed;
        }
        const int e = g_winsock.last_error();
        if (e != WSAEWOULDBLOCK) {
            error = static_cast<unsigned long>(e);
            return IoEnd::Failed;
        }
        bool failed = false;
        // The peer's close makes the socket readable too, so the wait ends and the next receive
        // returns 0.
        const int rc = wait_for(s, false, deadline, failed);
        if (rc == 0) {
            return IoEnd::TimedOut;
        }
        if (failed) {
            error = static_cast<unsigned long>(g_winsock.last_error());
            return IoEnd::Failed;
        }
    }
}

// Needs a handle from connect_to, which has loaded the library by then. A socket is closed with
// closesocket, not with the C library's close.
void close(Handle handle) {
    g_winsock.close_socket(static_cast<SOCKET>(handle));
}

void error_words(unsigned long error, char* out, std::size_t size) {
    // Some system messages contain insert marks such as %1; without the ignore flag FormatMessageA
    // would look for arguments that are not passed.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, out, static_cast<DWORD>(size), nullptr);
    DWORD n = length;
    // System messages usually end in a full stop and a line break. Both are cut off so that the
    // trace can go on in the same line with the error number.
    while (n > 0 &&
           (out[n - 1] == '\r' || out[n - 1] == '\n' || out[n - 1] == ' ' || out[n - 1] == '.')) {
        out[--n] = '\0';
    }
    // No text for this number, or one too long for out: the number alone is given instead.
    if (length == 0) {
        platform::TraceText text;
        text.add("system error ").number(static_cast<long long>(error));
        copy_text(text, out, size);
    }
}

// getaddrinfo's errors are Winsock error numbers, which the system's table words.
void resolver_words(unsigned long error, char* out, std::size_t size) {
    error_words(error, out, size);
}

bool read_port_map(char* out, std::size_t size, bool& too_long) {
    // GetEnvironmentVariableA reads the process's own block: no system call.
    const DWORD length = GetEnvironmentVariableA("VENTRIX_PORTS", out, static_cast<DWORD>(size));
    // The call returns the length without the terminator when the value fits, and the size needed
    // with it when it does not. For a size of 8, 7 characters give 7 and 8 characters give 9, so
    // one comparison tells them apart.
    too_long = length >= size;
    // Zero stands for both an unset and an empty variable. A value that is too long still returns
    // true, so too_long must be checked before out is read.
    return length > 0;
}

}  // namespace ventrix::tcp
