// The ports a VENTRIX_PORTS map sends over TCP, and the entries it refuses with the reason,
// for `ventrix-cli ports`. Pure: the map's text is handed in.
#pragma once

#include <string>
#include <vector>

namespace ventrix_cli {

struct MappedPorts {
    std::vector<std::string> mapped;  // "COM3 -> tcp://10.1.2.30:4001", by port number
    // "'COM4=ftp://x:1': unknown scheme (...)": the entries that name a port, by its number,
    // then those above the highest COM number, then those that name none
    std::vector<std::string> refused;
};

// map as VENTRIX_PORTS holds it; nullptr or empty maps nothing.
MappedPorts mapped_ports(const char* map);

}  // namespace ventrix_cli
