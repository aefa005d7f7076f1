#include "tools/ventrix/mapped_ports.h"

#include <string_view>

#include "cli/text_values.h"
#include "controller/port_map.h"

namespace ventrix_cli {
namespace {

std::string refusal(const ventrix::MapEntry& entry, ventrix::MapRefusal why) {
    return cli::concat({cli::quoted(std::string_view(entry.text, entry.length)), ": ",
                        ventrix::refusal_words(why)});
}

}  // namespace

// Asked of the library's own parser port by port, so the list says what a call would do.
MappedPorts mapped_ports(const char* map) {
    MappedPorts found;
    if (map == nullptr || *map == '\0') {
        return found;
    }
    for (int com = 0; com <= ventrix::kHighestMappedCom; ++com) {
        const ventrix::PortRoute route = ventrix::route_port(map, com);
        if (route.kind == ventrix::PortRoute::Kind::Network) {
            platform::TraceText url;
            ventrix::describe(route.endpoint, url);
            found.mapped.push_back(cli::concat({"COM", std::to_string(com), " -> ", url.c_str()}));
        } else if (route.kind == ventrix::PortRoute::Kind::Refused) {
            found.refused.push_back(refusal(route.refused, route.why));
        }
    }
    // The parser takes every COM number above the highest for one port past it; those entries
    // and the ones that name no port at all are each found in what follows the one before.
    constexpr int kBeyond = ventrix::kHighestMappedCom + 1;
    for (const char* rest = map;;) {
        const ventrix::PortRoute route = ventrix::route_port(rest, kBeyond);
        if (route.kind != ventrix::PortRoute::Kind::Refused) {
            break;
        }
        found.refused.push_back(refusal(route.refused, ventrix::MapRefusal::ComOutOfRange));
        rest = route.refused.text + route.refused.length;
    }
    for (const char* rest = map;;) {
        const ventrix::PortRoute route = ventrix::route_port(rest, 0);
        if (route.stray.text == nullptr) {
            break;
        }
        found.refused.push_back(refusal(route.stray, route.stray_why));
        rest = route.stray.text + route.stray.length;
    }
    return found;
}

}  // namespace ventrix_cli
