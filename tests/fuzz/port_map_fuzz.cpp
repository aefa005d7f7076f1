// Fuzzing of the port map: any text routes every port without reading past it; a port routed
// to the network has a host and a port in range, and its endpoint written back as an entry
// routes to the same endpoint.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controller/port_map.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "port_map_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string map(reinterpret_cast<const char*>(data), size);
    for (const int port : {0, 1, 3, 12, 255, 256}) {
        const ventrix::PortRoute route = ventrix::route_port(map.c_str(), port);
        if (route.kind != ventrix::PortRoute::Kind::Network) {
            continue;
        }
        require(route.endpoint.host[0] != '\0', "no host");
        require(route.endpoint.port >= 1, "port 0");
        platform::TraceText url;
        url.add("COM").number(port).add("=");
        ventrix::describe(route.endpoint, url);
        const ventrix::PortRoute again = ventrix::route_port(url.c_str(), port);
        require(again.kind == ventrix::PortRoute::Kind::Network, "written back, refused");
        require(std::strcmp(again.endpoint.host, route.endpoint.host) == 0 &&
                    again.endpoint.port == route.endpoint.port &&
                    again.endpoint.scheme == route.endpoint.scheme,
                "written back, another endpoint");
    }
    return 0;
}
