// The few socket calls a mapped port needs, once for POSIX and once for Win32, where the
// socket library is loaded at run time the first time a mapped port is opened (the library
// imports nothing new). Every wait is bounded by the caller's deadline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controller/deadline.h"

namespace ventrix::tcp {

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

enum class ConnectEnd : std::uint8_t {
    Connected,
    Refused,      // nothing listens there
    Unreachable,  // no route to the host or its network
    Unresolved,   // the host name has no address
    TimedOut,     // no answer within the deadline
    NoLibrary,    // the system's socket library could not be loaded
    Failed,       // anything else the system said
};

inline constexpr std::size_t kAddressSize = 64;

struct ConnectOutcome {
    ConnectEnd end = ConnectEnd::Failed;
    unsigned long error = 0;          // the system's error number for the last address tried
    char address[kAddressSize] = {};  // the numeric address tried last: "127.0.0.1:7481"
};

// Resolves host and connects to each of its addresses in turn until one answers or the
// deadline passes. Small writes go out at once (no coalescing delay).
ConnectOutcome connect_to(const char* host, std::uint16_t port, const Deadline& deadline,
                          Handle& out);

enum class IoEnd : std::uint8_t { Done, TimedOut, Closed, Failed };

// Sends all count bytes within the deadline.
IoEnd send_all(Handle handle, const std::uint8_t* data, std::size_t count, const Deadline& deadline,
               unsigned long& error);

// Waits until bytes arrive or the deadline passes, then takes what has arrived, at most
// capacity bytes. Closed: the peer ended the connection in order; Failed: it was reset.
IoEnd receive_some(Handle handle, std::uint8_t* data, std::size_t capacity,
                   const Deadline& deadline, std::size_t& received, unsigned long& error);

void close(Handle handle);

// The system's words for error into out.
void error_words(unsigned long error, char* out, std::size_t size);
// The resolver's words for the error of a name that did not resolve (ConnectEnd::Unresolved),
// which on POSIX is no errno value.
void resolver_words(unsigned long error, char* out, std::size_t size);

// Copies VENTRIX_PORTS to out: false when it is unset or empty; too_long when it does not fit.
bool read_port_map(char* out, std::size_t size, bool& too_long);

}  // namespace ventrix::tcp
