/*
 * Checks how a map text decides where a numbered port leads: to a network endpoint, to the serial
 * port, or to a refusal with its reason. The tests pass whole maps to route_port and compare the
 * kind of route, the endpoint written back as text, and the entry blamed. A malformed entry may
 * affect only the port it names, while an entry that names no port is reported and refuses
 * nothing.
 */
#include "controller/port_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ventrix::MapRefusal;
using ventrix::PortRoute;
using ventrix::PortScheme;
using Kind = PortRoute::Kind;

std::string endpoint_text(const ventrix::Endpoint& e) {
    platform::TraceText t;
    ventrix::describe(e, t);
    return t.c_str();
}

// An entry is a pointer with a length, so the text is cut by that length and not at a null; a null
// pointer gives an empty string.
std::string entry_text(const ventrix::MapEntry& e) {
    return e.text == nullptr ? std::string() : std::string(e.text, e.length);
}

TEST(PortMap, MappedPortsGoToTheirEndpointOthersStaySerial) {
    // Semicolons part the entries, empty ones are skipped, and neither spaces nor the letter case
    // of COM and the scheme matter. The slash after 4001 is accepted and left out of the endpoint
    // text.
    const char* map =
        " COM3=tcp://127.0.0.1:7481 ; com12 = RFC2217://station-7.example:4001/;;"
        "COM4=tcp://[::1]:65535";
    const struct {
        int port;
        Kind kind;
        const char* endpoint;
    } cases[] = {
        {3, Kind::Network, "tcp://127.0.0.1:7481"},
        {12, Kind::Network, "rfc2217://station-7.example:4001"},
        {4, Kind::Network, "tcp://[::1]:65535"},
        {1, Kind::Serial, nullptr},
        {-3, Kind::Serial, nullptr},
        {123, Kind::Serial, nullptr},  // not COM12 with a 3 after it
    };
    for (const auto& c : cases) {
        const PortRoute r = ventrix::route_port(map, c.port);
        EXPECT_EQ(r.kind, c.kind) << c.port;
        if (c.endpoint != nullptr) {
            EXPECT_EQ(endpoint_text(r.endpoint), c.endpoint) << c.port;
        }
    }
    EXPECT_EQ(ventrix::route_port(map, 12).endpoint.scheme, PortScheme::Rfc2217);
    // A null or empty map leaves the port serial instead of refusing it.
    EXPECT_EQ(ventrix::route_port(nullptr, 3).kind, Kind::Serial);
    EXPECT_EQ(ventrix::route_port("", 3).kind, Kind::Serial);
}

// Each malformed entry refuses the port it names, and only that port.
TEST(PortMap, MalformedEntriesRefuseThePortTheyName) {
    // The rows probe the edges: 0 and 65536 lie just outside the port range, and twenty nines
    // exceed 64 bits yet must not wrap back into it. The last row has two faults, a repeated COM
    // and an unknown scheme, and the repeat is the one reported.
    const struct {
        const char* entry;
        int port;
        MapRefusal why;
    } cases[] = {
        {"COM3=ftp://127.0.0.1:21", 3, MapRefusal::UnknownScheme},
        {"COM3=127.0.0.1:7481", 3, MapRefusal::UnknownScheme},
        {"COM3=tcp://127.0.0.1", 3, MapRefusal::NoPort},
        {"COM3=tcp://127.0.0.1:", 3, MapRefusal::NoPort},
        {"COM3=tcp://:7481", 3, MapRefusal::NoHost},
        {"COM3=tcp://127.0.0.1:0", 3, MapRefusal::PortOutOfRange},
        {"COM3=tcp://127.0.0.1:65536", 3, MapRefusal::PortOutOfRange},
        {"COM3=tcp://127.0.0.1:99999999999999999999", 3, MapRefusal::PortOutOfRange},
        {"COM3=tcp://127.0.0.1:7481/x", 3, MapRefusal::TextAfterPort},
        {"COM3=tcp://127.0.0.1:+7481", 3, MapRefusal::NoPort},
        {"COM3=tcp://user@host:7481", 3, MapRefusal::BadHost},
        {"COM3=tcp://[::1:7481", 3, MapRefusal::BadHost},
        {"COM3=tcp://[]:7481", 3, MapRefusal::BadHost},
        {"COM3", 3, MapRefusal::NoUrl},
        {"COM3=", 3, MapRefusal::NoUrl},
        {"COM0=tcp://127.0.0.1:7481", 0, MapRefusal::ComOutOfRange},
        {"COM256=tcp://127.0.0.1:7481", 256, MapRefusal::ComOutOfRange},
        {"COM3=tcp://a:1;COM3=tcp://b:2", 3, MapRefusal::SameComTwice},
        {"COM3=tcp://a:1;com3=ftp://b:2", 3, MapRefusal::SameComTwice},
    };
    for (const auto& c : cases) {
        const PortRoute r = ventrix::route_port(c.entry, c.port);
        EXPECT_EQ(r.kind, Kind::Refused) << c.entry;
        EXPECT_EQ(r.why, c.why) << c.entry << ": " << ventrix::refusal_words(r.why);
        EXPECT_FALSE(entry_text(r.refused).empty()) << c.entry;
        // The next number has no entry in the map, so it must stay serial: 257 when COM256 is
        // refused.
        EXPECT_EQ(ventrix::route_port(c.entry, c.port + 1).kind, Kind::Serial) << c.entry;
    }
    // The trace names the entry itself, as written.
    const PortRoute r = ventrix::route_port("COM2=tcp://a:1; COM3=tcp://h:70000 ;COM4=x", 3);
    // The spaces around the entry are not part of it.
    EXPECT_EQ(entry_text(r.refused), "COM3=tcp://h:70000");
    EXPECT_EQ(r.why, MapRefusal::PortOutOfRange);
    EXPECT_EQ(ventrix::route_port("COM2=tcp://a:1; COM3=tcp://h:70000 ;COM4=x", 2).kind,
              Kind::Network);
}

TEST(PortMap, EntryNamingNoPortIsReportedAndRefusesNothing) {
    // The stray entry reported is the first, LPT1, and port 5 still gets its route from the end of
    // the map.
    const PortRoute r = ventrix::route_port("LPT1=tcp://a:1;COM03=tcp://b:2;COM5=tcp://c:3", 5);
    EXPECT_EQ(r.kind, Kind::Network);
    EXPECT_EQ(entry_text(r.stray), "LPT1=tcp://a:1");
    EXPECT_EQ(r.stray_why, MapRefusal::NotComName);
    // A leading zero is not accepted, so COM03 does not stand for port 3.
    EXPECT_EQ(ventrix::route_port("COM03=tcp://b:2", 3).kind, Kind::Serial);
}

}  // namespace
