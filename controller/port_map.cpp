/*
 * Reads the port map text and answers where one COM port's exchanges go. route_port cuts the map
 * at ';', parse_entry splits an entry at '=', and read_url and read_host take the URL apart;
 * parse_url enters at that step for a URL on its own. Entries returned in a route point into the
 * caller's map and last only as long as it does, while the host is copied into the Endpoint. The
 * first rule an entry breaks ends its parse, and the MapRefusal is passed back up as the result.
 */
#include "controller/port_map.h"

#include <cstring>

namespace ventrix {
namespace {

// A view of characters it does not own, with no terminating zero. front() needs a text that is not
// empty, and drop and take need k no greater than n, because n - k is unsigned and would wrap.
struct Text {
    const char* p = nullptr;
    std::size_t n = 0;

    bool empty() const { return n == 0; }
    char front() const { return p[0]; }
    Text drop(std::size_t k) const { return {p + k, n - k}; }
    Text take(std::size_t k) const { return {p, k}; }
    // Position of c, or n when absent.
    std::size_t find(char c) const {
        const void* at = std::memchr(p, c, n);
        return at == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(at) - p);
    }
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

Text trim(Text t) {
    while (!t.empty() && is_blank(t.front())) {
        t = t.drop(1);
    }
    while (!t.empty() && is_blank(t.p[t.n - 1])) {
        t.n -= 1;
    }
    return t;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// prefix must be in lower case, since only the characters of t are folded.
bool starts_with_nocase(Text t, const char* prefix) {
    const std::size_t k = std::strlen(prefix);
    if (t.n < k) {
        return false;
    }
    for (std::size_t i = 0; i < k; ++i) {
        if (lower(t.p[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal digits with no sign and no leading zero; values past limit read as limit + 1.
bool read_number(Text t, long limit, long& value) {
    // Refusing a leading zero leaves one spelling for each number: COM3 is taken, COM03 is not.
    if (t.empty() || (t.front() == '0' && t.n > 1)) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < t.n; ++i) {
        if (!is_digit(t.p[i])) {
            return false;
        }
        value = value * 10 + (t.p[i] - '0');
        // Holding the value at limit + 1 keeps a long run of digits from overflowing, while the
        // loop goes on to catch a later non-digit. With limit 255, "2567" reads 2, 25, 256, then
        // 2567, which is cut back to 256.
        if (value > limit) {
            value = limit + 1;
        }
    }
    return true;
}

struct Parsed {
    long com = -1;  // the port the entry names; -1 when it names none
    MapRefusal why = MapRefusal::None;
    Endpoint endpoint;
};

// Colons are allowed only inside brackets, as outside them a colon starts the TCP port. A '%' is
// allowed in neither form, so an IPv6 address with a zone is refused.
bool host_char(char c, bool bracketed) {
    const bool alnum = is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z');
    return bracketed ? alnum || c == ':' || c == '.' : alnum || c == '-' || c == '.' || c == '_';
}

// HOST, [IPv6] or a name; what follows it is left in rest.
MapRefusal read_host(Text t, Endpoint& out, Text& rest) {
    const bool bracketed = !t.empty() && t.front() == '[';
    std::size_t end = 0;
    Text host;
    if (bracketed) {
        end = t.find(']');
        if (end == t.n) {
            return MapRefusal::BadHost;
        }
        // For "[::1]:80" the ']' is at 4, so the host is the 3 characters after the '['; end then
        // moves to 5 and rest becomes ":80".
        host = t.drop(1).take(end - 1);
        end += 1;
    } else {
        end = t.find(':');
        host = t.take(end);
    }
    if (host.empty()) {
        return bracketed ? MapRefusal::BadHost : MapRefusal::NoHost;
    }
    // A host of 253 characters still leaves room for the zero; 254 does not.
    if (host.n >= kHostSize) {
        return MapRefusal::BadHost;
    }
    for (std::size_t i = 0; i < host.n; ++i) {
        if (!host_char(host.p[i], bracketed)) {
            return MapRefusal::BadHost;
        }
    }
    std::memcpy(out.host, host.p, host.n);
    out.host[host.n] = '\0';
    rest = t.drop(end);
    return MapRefusal::None;
}

// out is filled as the parse goes on, so after a refusal it may hold a scheme and host without a
// port. Use it only when the result is None.
MapRefusal read_url(Text url, Endpoint& out, bool any_port = false) {
    if (url.empty()) {
        return MapRefusal::NoUrl;
    }
    if (starts_with_nocase(url, "tcp://")) {
        out.scheme = PortScheme::Tcp;
        url = url.drop(6);
    } else if (starts_with_nocase(url, "rfc2217://")) {
        out.scheme = PortScheme::Rfc2217;
        url = url.drop(10);
    } else {
        return MapRefusal::UnknownScheme;
    }
    Text rest;
    if (const MapRefusal why = read_host(url, out, rest); why != MapRefusal::None) {
        return why;
    }
    if (rest.empty() || rest.front() != ':') {
        // Text other than ':' can stand here only after a ']', as in "[::1]x", because a host
        // without brackets runs up to the first colon or the end.
        return rest.empty() ? MapRefusal::NoPort : MapRefusal::BadHost;
    }
    rest = rest.drop(1);
    std::size_t digits = 0;
    while (digits < rest.n && is_digit(rest.p[digits])) {
        ++digits;
    }
    if (digits == 0) {
        return MapRefusal::NoPort;
    }
    const Text after = rest.drop(digits);
    if (!after.empty() && !(after.n == 1 && after.front() == '/')) {
        return MapRefusal::TextAfterPort;
    }
    long value = 0;
    const Text number = rest.take(digits);
    // Only a single "0" counts as the free port; "00" goes on to read_number and is refused for
    // its leading zero.
    const bool zero = any_port && number.n == 1 && number.front() == '0';
    if (!zero && (!read_number(number, 65535, value) || value < 1 || value > 65535)) {
        return MapRefusal::PortOutOfRange;
    }
    out.port = static_cast<std::uint16_t>(value);
    return MapRefusal::None;
}

Parsed parse_entry(Text entry) {
    Parsed parsed;
    const std::size_t eq = entry.find('=');
    const Text name = trim(entry.take(eq));
    long com = 0;
    if (!starts_with_nocase(name, "com") || !read_number(name.drop(3), kHighestMappedCom, com)) {
        parsed.why = MapRefusal::NotComName;
        return parsed;
    }
    // Stored before the range check, so a refusal from here on belongs to a named port; the
    // earlier return leaves -1, which route_port treats as a stray entry.
    parsed.com = com;
    if (com < 1 || com > kHighestMappedCom) {
        parsed.why = MapRefusal::ComOutOfRange;
        return parsed;
    }
    parsed.why =
        eq == entry.n ? MapRefusal::NoUrl : read_url(trim(entry.drop(eq + 1)), parsed.endpoint);
    return parsed;
}

}  // namespace

PortRoute route_port(const char* map, int port) {
    PortRoute route;
    if (map == nullptr) {
        return route;
    }
    Text rest{map, std::strlen(map)};
    bool named = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const Text entry = trim(rest.take(end));
        // Without a ';' end equals rest.n, and dropping end + 1 would wrap the length; an empty
        // text ends the loop instead.
        rest = end == rest.n ? Text{rest.p + end, 0} : rest.drop(end + 1);
        if (entry.empty()) {
            continue;
        }
        const Parsed parsed = parse_entry(entry);
        if (parsed.com < 0) {
            if (route.stray.text == nullptr) {
                route.stray = {entry.p, entry.n};
                route.stray_why = parsed.why;
            }
            continue;
        }
        // Once refused, a port stays refused: later entries for it cannot bring it back or replace
        // the first reason.
        if (parsed.com != port || route.kind == PortRoute::Kind::Refused) {
            continue;
        }
        const MapRefusal why = named ? MapRefusal::SameComTwice : parsed.why;
        named = true;
        if (why != MapRefusal::None) {
            route.kind = PortRoute::Kind::Refused;
            route.refused = {entry.p, entry.n};
            route.why = why;
            continue;
        }
        route.kind = PortRoute::Kind::Network;
        route.endpoint = parsed.endpoint;
    }
    return route;
}

MapRefusal parse_url(const char* url, Endpoint& out, bool any_port) {
    return read_url(trim({url, std::strlen(url)}), out, any_port);
}

const char* refusal_words(MapRefusal why) {
    switch (why) {
        case MapRefusal::None:
            return "accepted";
        case MapRefusal::NotComName:
            return "not COM and a port number before '='";
        case MapRefusal::ComOutOfRange:
            return "COM number out of range (COM1 to COM255)";
        case MapRefusal::NoUrl:
            return "no address after '='";
        case MapRefusal::UnknownScheme:
            return "unknown scheme (tcp:// or rfc2217:// expected)";
        case MapRefusal::NoHost:
            return "no host";
        case MapRefusal::BadHost:
            return "not a host name or address";
        case MapRefusal::NoPort:
            return "no TCP port (HOST:PORT expected)";
        case MapRefusal::PortOutOfRange:
            return "TCP port out of range (1 to 65535)";
        case MapRefusal::TextAfterPort:
            return "text after the TCP port";
        case MapRefusal::SameComTwice:
            return "the same COM port is mapped twice";
    }
    // Reached only by a value that is none of the enumerators.
    return "refused";
}

void describe(const Endpoint& endpoint, platform::TraceText& out) {
    out.add(endpoint.scheme == PortScheme::Tcp ? "tcp://" : "rfc2217://");
    // A colon in the host is enough to tell IPv6, since read_host lets one through only from
    // inside brackets, which it strips; they are put back here.
    const bool v6 = std::strchr(endpoint.host, ':') != nullptr;
    out.add(v6 ? "[" : "").add(endpoint.host).add(v6 ? "]" : "").add(":").number(endpoint.port);
}

}  // namespace ventrix
