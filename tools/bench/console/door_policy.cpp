/*
 * Decides whether a request may reach the console, from its headers and a fixed policy.
 * door_policy() builds the list of accepted names in the same form that host_accepted() later
 * derives from a Host value, so the two compare as plain strings. judge_request() then checks the
 * Host, the Origin of a change, the token and last the login code, and the first check that
 * settles the matter gives the verdict. Nothing is kept between requests.
 */
#include "tools/bench/console/door_policy.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "netio/socket.h"
#include "tools/bench/console/http_request.h"

namespace fee_bench::console {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// An IPv6 literal as a Host header writes it.
std::string host_form(std::string_view address) {
    std::string name = lower(address);
    // "::1" becomes "[::1]", while "[::1]" and "localhost" stay as they are. A colon was found, so
    // the name is not empty when front() is read.
    if (name.find(':') != std::string::npos && name.front() != '[') {
        name = "[" + name + "]";
    }
    return name;
}

struct Authority {
    std::string name;
    std::optional<int> port;
};

// Splits "[::1]:8080" into the name "[::1]", brackets kept, and port 8080. A name alone leaves
// port empty, and a colon with no digits after it gives nullopt. IPv6 without brackets fails too:
// "::1" is cut at its first colon, leaving ":1" as the port.
std::optional<Authority> split_authority(std::string_view text) {
    Authority out;
    std::string_view port_text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        out.name = lower(text.substr(0, close + 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            port_text = rest.substr(1);
        }
        if (rest.empty()) {
            return out;
        }
    } else {
        const std::size_t colon = text.find(':');
        out.name = lower(text.substr(0, colon));
        if (colon == std::string_view::npos) {
            return out;
        }
        port_text = text.substr(colon + 1);
    }
    // Five digits at most keep std::stoi within an int, and the digit check keeps it from throwing
    // or accepting a sign.
    if (port_text.empty() || port_text.size() > 5 ||
        port_text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    out.port = std::stoi(std::string(port_text));
    return out;
}

// Any method not listed counts as a change, so an unfamiliar one still gets the Origin check.
bool changes_state(std::string_view method) {
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// The value of one cookie in a Cookie header ("a=1; b=2").
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        // find() gives npos for the last pair, which min() turns into the rest of the header. The
        // same clamp below keeps remove_prefix() within bounds when no semicolon follows.
        const std::size_t end = std::min(header.find(';'), header.size());
        std::string_view pair = header.substr(0, end);
        header.remove_prefix(std::min(end + 1, header.size()));
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        // The longer size makes pair[name.size()] valid, and the '=' there stops a name from
        // matching another that it merely begins. The result is a view into the header and lives
        // no longer than it.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

// "Bearer TOKEN", the scheme's name in any case.
std::optional<std::string_view> bearer_token(std::string_view authorization) {
    const std::size_t space = authorization.find(' ');
    if (space == std::string_view::npos ||
        !same_letters(authorization.substr(0, space), "Bearer")) {
        return std::nullopt;
    }
    return trimmed(authorization.substr(space));
}

// Either place will do: a wrong or absent bearer token still leaves the cookie to be tried.
bool carries_token(const DoorPolicy& policy, const DoorRequest& request) {
    const std::optional<std::string_view> bearer = bearer_token(request.authorization);
    if (bearer && same_secret(*bearer, policy.token)) {
        return true;
    }
    const std::optional<std::string_view> cookie =
        cookie_value(request.cookie, token_cookie(policy.port));
    return cookie && same_secret(*cookie, policy.token);
}

DoorVerdict refuse(int status, std::string message) {
    return {DoorVerdict::Kind::Refuse, status, std::move(message)};
}

}  // namespace

std::string token_cookie(int port) {
    return "console_token_" + std::to_string(port);
}

bool same_secret(std::string_view a, std::string_view b) {
    // An empty expected secret matches nothing, not even an empty text.
    if (a.size() != b.size() || b.empty()) {
        return false;
    }
    unsigned char differ = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Differences are gathered over the full length, with no early exit, so the time does not
        // tell how many leading bytes were right.
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return differ == 0;
}

bool is_loopback(std::string_view address) {
    std::string name = lower(address);
    if (name == "localhost") {
        return true;
    }
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        // inet_pton takes IPv6 without brackets, so "[::1]" is tried as "::1".
        name = name.substr(1, name.size() - 2);
    }
    in_addr v4{};
    in6_addr v6{};
    netio::start();  // Winsock's address parsing wants it started
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    return ::inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

DoorPolicy door_policy(std::string_view listen, int port, const std::vector<std::string>& extra,
                       std::string token) {
    DoorPolicy policy;
    policy.port = port;
    policy.token = std::move(token);
    // The names are stored without a port, which host_accepted() compares separately. A listening
    // address equal to one of the fixed names is listed twice, which does not affect the search.
    for (std::string_view name : {listen, std::string_view("localhost"),
                                  std::string_view("127.0.0.1"), std::string_view("[::1]")}) {
        policy.names.push_back(host_form(name));
    }
    for (const std::string& name : extra) {
        policy.names.push_back(host_form(name));
    }
    return policy;
}

bool host_accepted(const DoorPolicy& policy, std::string_view host,
                   std::string_view local_address) {
    const std::optional<Authority> authority = split_authority(host);
    // A Host without a port means 80, so "localhost" alone is refused by a console on 8080, where
    // "localhost:8080" passes.
    if (!authority || authority->name.empty() || authority->port.value_or(80) != policy.port) {
        return false;
    }
    // The address the connection came in on names this console too (a console on 0.0.0.0
    // reached at one of the machine's addresses); a name that merely resolves here does not.
    if (!local_address.empty() && authority->name == host_form(local_address)) {
        return true;
    }
    return std::find(policy.names.begin(), policy.names.end(), authority->name) !=
           policy.names.end();
}

DoorVerdict judge_request(const DoorPolicy& policy, const DoorRequest& request) {
    if (!request.host || !host_accepted(policy, *request.host, request.local_address)) {
        return refuse(403,
                      "this console answers only to its own address (Host " +
                          std::string(request.host.value_or("missing")) +
                          " is not one of them; fee-bench serve --allow-host NAME adds a name)");
    }
    // This comes before the token because a cookie does not show which page sent the request. It
    // applies even when no token is asked for. A request without an Origin goes on to the token
    // check.
    if (request.origin && changes_state(request.method)) {
        constexpr std::string_view kHttp = "http://";
        const std::string_view origin = *request.origin;
        if (origin.substr(0, kHttp.size()) != kHttp ||
            !host_accepted(policy, origin.substr(kHttp.size()), request.local_address)) {
            return refuse(403, "changes are taken only from this console's own pages (Origin " +
                                   std::string(origin) + ")");
        }
    }
    if (policy.token.empty() || carries_token(policy, request)) {
        return {};
    }
    // Reached only without a valid token, so a visitor who already carries one does not use up the
    // code. The code is not compared here: the verdict only tells the caller to do so, and must
    // not be taken as a pass.
    if (request.login_code && request.path == "/" && request.method == "GET") {
        return {DoorVerdict::Kind::EnterWithCode, 303, {}};
    }
    return refuse(401,
                  "this console asks for its token: open the address fee-bench printed (its "
                  "login code works once), or send \"Authorization: Bearer TOKEN\"");
}

}  // namespace fee_bench::console
