// The opt-in port map: VENTRIX_PORTS sends the exchanges of chosen COM ports over TCP instead
// of a serial line. Entries are "COMn=URL" separated by ';', the URL tcp://HOST:PORT (the bytes
// as they are) or rfc2217://HOST:PORT (Telnet with the serial line's settings). Pure: the
// text is handed in, nothing is read from the environment here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/trace_text.h"

namespace ventrix {

enum class PortScheme : std::uint8_t { Tcp, Rfc2217 };

// Longest host name (253 characters) and its terminating zero.
inline constexpr std::size_t kHostSize = 254;
inline constexpr int kHighestMappedCom = 255;

struct Endpoint {
    PortScheme scheme = PortScheme::Tcp;
    char host[kHostSize] = {};  // a name, an IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = 0;
};

// Why an entry was refused.
enum class MapRefusal : std::uint8_t {
    None,
    NotComName,     // left of '=' is not COM and a number
    ComOutOfRange,  // COM0, or above kHighestMappedCom
    NoUrl,          // no '=' or nothing after it
    UnknownScheme,
    NoHost,
    BadHost,
    NoPort,
    PortOutOfRange,
    TextAfterPort,
    SameComTwice,
};

// The text of one entry, pointing into the map.
struct MapEntry {
    const char* text = nullptr;
    std::size_t length = 0;
};

struct PortRoute {
    enum class Kind : std::uint8_t { Serial, Network, Refused };
    Kind kind = Kind::Serial;
    Endpoint endpoint;  // for Network
    // For Refused: the entry that names this port and why it was refused.
    MapEntry refused;
    MapRefusal why = MapRefusal::None;
    // An entry that names no port at all (the first such), for the trace only.
    MapEntry stray;
    MapRefusal stray_why = MapRefusal::None;
};

// Where port's exchanges go under map (nullptr or empty: every port is serial). A port that a
// refused entry names is Refused: it behaves as a port that does not exist.
PortRoute route_port(const char* map, int port);

// One URL, tcp://HOST:PORT or rfc2217://HOST:PORT, as a map entry holds it; port 0 is taken
// only when any_port is set (a listener's "any free port").
MapRefusal parse_url(const char* url, Endpoint& out, bool any_port = false);

// "unknown scheme (tcp:// or rfc2217:// expected)", ...
const char* refusal_words(MapRefusal why);

// "tcp://127.0.0.1:7481"
void describe(const Endpoint& endpoint, platform::TraceText& out);

}  // namespace ventrix
