// The resolver's answer for a TCP host and port, for the files here that listen or connect.
#pragma once

#include <memory>
#include <string>

#include "netio/socket_api.h"

namespace netio {

struct FreeAddresses {
    void operator()(addrinfo* found) const { ::freeaddrinfo(found); }
};

struct Resolved {
    std::unique_ptr<addrinfo, FreeAddresses> first;  // empty when host did not resolve
    std::string unresolved;                          // then the resolver's words
};

// passive: the addresses to listen on (AI_PASSIVE); else the ones to connect to.
inline Resolved resolve_stream(const std::string& host, int port, bool passive) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    Resolved out;
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        out.unresolved = ::gai_strerror(rc);
        return out;
    }
    out.first.reset(found);
    return out;
}

}  // namespace netio
