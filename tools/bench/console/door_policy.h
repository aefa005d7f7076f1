// Who may use the console. A request must name this console in its Host, so a page whose own
// name was made to resolve here (a rebound name) gets nothing; a change whose browser says it
// comes from another origin is refused; and a console that asks for a token (always when it
// listens beyond this machine) answers only requests that carry it. Pure: the server hands in
// each request's headers and sends what the verdict says.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fee_bench::console {

// The name of the cookie that carries the token, set by a visit with the login code. A
// browser sends a host's cookies to every port on it: named for the port, one console's
// cookie is not taken by, nor overwrites, another's on the same host.
std::string token_cookie(int port);

struct DoorPolicy {
    std::vector<std::string> names;  // accepted in Host, lower case, IPv6 in brackets
    int port = 0;
    std::string token;  // empty: no token asked for
};

// True for 127.0.0.0/8, ::1 and localhost: addresses no other machine can reach.
bool is_loopback(std::string_view address);

// The names the console answers to: the listening address, localhost, 127.0.0.1, [::1] and
// the extra ones given.
DoorPolicy door_policy(std::string_view listen, int port, const std::vector<std::string>& extra,
                       std::string token);

struct DoorRequest {
    std::string_view method;
    std::string_view path;
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::string_view authorization;              // the Authorization header, or empty
    std::string_view cookie;                     // the Cookie header, or empty
    std::string_view local_address;              // the address this connection arrived on
    std::optional<std::string_view> login_code;  // ?code= in the address
};

struct DoorVerdict {
    // EnterWithCode: a visit to the page with a login code, which the server checks and
    // spends.
    enum class Kind { Pass, Refuse, EnterWithCode };
    Kind kind = Kind::Pass;
    int status = 0;  // for Refuse
    std::string message;
};

DoorVerdict judge_request(const DoorPolicy& policy, const DoorRequest& request);

// A Host value ("name:port", "[v6]:port", or a name alone for port 80) that names this console.
bool host_accepted(const DoorPolicy& policy, std::string_view host, std::string_view local_address);

// Compares in time that does not depend on where the texts differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace fee_bench::console
