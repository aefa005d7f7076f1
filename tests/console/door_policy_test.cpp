// Who the console answers: requests naming it in their Host, changes from its own origin,
// and, when it has a token, only requests that carry it.
#include "tools/bench/console/door_policy.h"

#include <gtest/gtest.h>

#include "tools/bench/console/login_code.h"

namespace fee_bench::console {
namespace {

// Any port but 80 will do here: a Host then has to spell the port out, and the cookie's name
// carries it.
constexpr int kPort = 48123;

// A plain read with neither an Origin nor credentials. Each test changes just the fields it is
// about, so a refusal can be traced to that change.
DoorRequest get(std::string_view host) {
    DoorRequest request;
    request.method = "GET";
    request.path = "/api/state";
    request.host = host;
    request.local_address = "127.0.0.1";
    return request;
}

TEST(DoorPolicy, HostMustNameThisConsoleWithItsPort) {
    const DoorPolicy policy = door_policy("127.0.0.1", kPort, {"bench.lan"}, "");
    // The name is compared whole and in any case, the port digit for digit. A sign, a trailing
    // space, a second port or a longer name that merely begins with bench.lan is enough to refuse.
    const struct {
        const char* host;
        bool accepted;
    } cases[] = {
        {"127.0.0.1:48123", true},   {"localhost:48123", true},
        {"LOCALHOST:48123", true},   {"[::1]:48123", true},
        {"bench.lan:48123", true},   {"evil.example:48123", false},
        {"127.0.0.1:48124", false},  {"127.0.0.1", false},
        {"localhost.:48123", false}, {"127.0.0.1:48123:1", false},
        {"[::1]48123", false},       {"", false},
        {":48123", false},           {"127.0.0.1:+48123", false},
        {"localhost:48123 ", false}, {"bench.lan.evil.example:48123", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge_request(policy, get(c.host)).kind == DoorVerdict::Kind::Pass, c.accepted)
            << c.host;
    }
    DoorRequest no_host = get("");
    // Resetting makes the Host absent, whatever get put there, which is a case the table cannot
    // express with its strings.
    no_host.host.reset();
    EXPECT_EQ(judge_request(policy, no_host).status, 403);
    EXPECT_EQ(judge_request(policy, get("evil.example:48123")).status, 403);
}

TEST(DoorPolicy, TheAddressTheConnectionCameInOnIsAcceptedButNoOtherName) {
    const DoorPolicy policy = door_policy("0.0.0.0", kPort, {}, "secret");
    EXPECT_TRUE(host_accepted(policy, "192.168.7.9:48123", "192.168.7.9"));
    EXPECT_FALSE(host_accepted(policy, "192.168.7.8:48123", "192.168.7.9"));
    // A Host writes an IPv6 address in brackets to keep its colons apart from the port's, while
    // the local address comes without them.
    EXPECT_TRUE(host_accepted(policy, "[fe80::1]:48123", "fe80::1"));
    EXPECT_FALSE(host_accepted(policy, "myhost:48123", "192.168.7.9"));
    // Port 80 goes without saying in a Host.
    EXPECT_TRUE(host_accepted(door_policy("127.0.0.1", 80, {}, ""), "localhost", ""));
}

TEST(DoorPolicy, ChangesFromAnotherOriginAreRefusedReadsAndOwnOriginPass) {
    const DoorPolicy policy = door_policy("127.0.0.1", kPort, {}, "");
    // Scheme, host and port must all match, so https on the right port fails as port 9 does.
    // "null" is what a browser sends for an origin it will not name. The GET row passes with a
    // foreign origin because only changes are held to it.
    const struct {
        const char* method;
        const char* origin;  // nullptr: no Origin header
        bool passes;
    } cases[] = {
        {"POST", nullptr, true},
        {"POST", "http://127.0.0.1:48123", true},
        {"POST", "http://localhost:48123", true},
        {"POST", "http://evil.example:48123", false},
        {"POST", "http://127.0.0.1:9", false},
        {"POST", "https://127.0.0.1:48123", false},
        {"POST", "null", false},
        {"PUT", "http://evil.example:48123", false},
        {"DELETE", "http://evil.example:48123", false},
        {"GET", "http://evil.example:48123", true},
    };
    for (const auto& c : cases) {
        DoorRequest request = get("127.0.0.1:48123");
        request.method = c.method;
        // Leaving the field unset is what stands for a request without an Origin header; clients
        // other than browsers usually send none.
        if (c.origin != nullptr) {
            request.origin = c.origin;
        }
        const DoorVerdict verdict = judge_request(policy, request);
        EXPECT_EQ(verdict.kind == DoorVerdict::Kind::Pass, c.passes) << c.method << " " << c.origin;
        if (!c.passes) {
            EXPECT_EQ(verdict.status, 403);
        }
    }
}

TEST(DoorPolicy, ATokenIsTakenAsBearerOrAsThisPortsCookieAndACodeVisitIsOfferedToEnter) {
    const DoorPolicy policy = door_policy("127.0.0.1", kPort, {}, "s3cret");
    // The token has to match whole, so one character less or more fails. A cookie is found by its
    // full name among the others, which is why xconsole_token_48123 does not count.
    const struct {
        const char* authorization;
        const char* cookie;
        bool passes;
    } cases[] = {
        {"", "", false},
        {"Bearer s3cret", "", true},
        {"bearer s3cret", "", true},  // the scheme's name is read in any case
        {"BEARER   s3cret", "", true},
        {"Bearer s3cre", "", false},
        {"Bearer s3cretX", "", false},
        {"Bearers3cret", "", false},
        {"Basic s3cret", "", false},
        {"s3cret", "", false},
        {"", "console_token_48123=s3cret", true},
        {"", "a=1; console_token_48123=s3cret; b=2", true},
        // Another console's cookie on the same host, and the one name all consoles once shared.
        {"", "console_token_48124=s3cret", false},
        {"", "console_token=s3cret", false},
        {"", "xconsole_token_48123=s3cret", false},
        {"", "console_token_48123=", false},
        {"Bearer ", "", false},
    };
    for (const auto& c : cases) {
        DoorRequest request = get("127.0.0.1:48123");
        request.authorization = c.authorization;
        request.cookie = c.cookie;
        const DoorVerdict verdict = judge_request(policy, request);
        EXPECT_EQ(verdict.kind == DoorVerdict::Kind::Pass, c.passes)
            << c.authorization << " / " << c.cookie;
        if (!c.passes) {
            // 401 asks for credentials, unlike the 403 given for a wrong Host or Origin, which no
            // token would mend.
            EXPECT_EQ(verdict.status, 401);
        }
    }
    // Browsers share cookies between all ports of a host, so the port is put in the name to keep
    // two consoles from overwriting each other's token.
    EXPECT_EQ(token_cookie(kPort), "console_token_48123");
    DoorRequest visit = get("127.0.0.1:48123");
    visit.path = "/";
    // The policy was never told a login code, so the verdict only says that a code was brought to
    // the page. Whether it is the right one is for LoginCode to decide.
    visit.login_code = "c0de";
    EXPECT_EQ(judge_request(policy, visit).kind, DoorVerdict::Kind::EnterWithCode);
    visit.path = "/api/state";  // only the page's own address takes a code
    EXPECT_EQ(judge_request(policy, visit).status, 401);
    // The Host is checked before the token: a rebound name learns nothing either way.
    DoorRequest foreign = get("evil.example:48123");
    foreign.authorization = "Bearer s3cret";
    EXPECT_EQ(judge_request(policy, foreign).status, 403);
}

TEST(LoginCode, TheCodeLetsInOnceAndNothingElseDoes) {
    LoginCode code("c0de");
    // Wrong tries do not use the code up: after three of them the right one still lets in, and
    // only that success spends it.
    EXPECT_FALSE(code.spend("c0d"));
    EXPECT_FALSE(code.spend("c0dee"));
    EXPECT_FALSE(code.spend(""));
    EXPECT_TRUE(code.spend("c0de"));
    EXPECT_FALSE(code.spend("c0de"));
    EXPECT_FALSE(code.spend(""));  // spent is not the same as empty
    LoginCode none;
    EXPECT_FALSE(none.spend(""));
}

TEST(DoorPolicy, LoopbackAddresses) {
    // The whole 127.x.x.x block counts, and ::1 in its short, bracketed and written-out forms.
    for (const char* address :
         {"127.0.0.1", "127.1.2.3", "::1", "[::1]", "0:0:0:0:0:0:0:1", "localhost"}) {
        EXPECT_TRUE(is_loopback(address)) << address;
    }
    for (const char* address : {"0.0.0.0", "::", "192.168.1.2", "10.0.0.1", "example.org", "",
                                "127.0.0.1.example.org", "127.evil", "::ffff:10.0.0.1"}) {
        EXPECT_FALSE(is_loopback(address)) << address;
    }
}

}  // namespace
}  // namespace fee_bench::console
