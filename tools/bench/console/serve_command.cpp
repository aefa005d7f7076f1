#include "tools/bench/console/serve_command.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "controller/port_map.h"
#include "sim/bench/bench_files.h"
#include "sim/controller/program_stop.h"
#include "sim/controller/replay_file.h"
#include "sim/controller/unavailable_options.h"
#include "tools/bench/console/console_server.h"
#include "tools/bench/console/listen_socket.h"
#include "tools/bench/console/random_bytes.h"
#include "tools/capture/card_mask.h"

namespace fee_bench::console {
namespace {

// A usage fault found before anything started: exit 2 with this message.
struct Refused {
    std::string message;
};

// Read as the bench reads its own files: a FIFO, a device or a link there is refused rather
// than waited on, and a token is short.
std::string read_token(const std::string& path) {
    constexpr std::size_t kMaxTokenFile = 4096;
    const auto bytes = simbench::files::read_file(path, kMaxTokenFile);
    if (!bytes) {
        throw Refused{"cannot read the token file " + path +
                      " (a regular file of at most 4096 bytes, not a link)"};
    }
    std::string token(bytes->begin(), bytes->end());
    const auto end = token.find_last_not_of(" \t\r\n");
    token.erase(end == std::string::npos ? 0 : end + 1);
    token.erase(0, std::min(token.find_first_not_of(" \t\r\n"), token.size()));
    if (token.empty() || token.find_first_of(" \t\r\n;,\"") != std::string::npos) {
        throw Refused{"the token in " + path +
                      " must be one word of printable characters, without ';', ',' or '\"'"};
    }
    return token;
}

std::string new_token() {
    unsigned char bytes[16] = {};
    if (!random_bytes(bytes, sizeof bytes)) {
        throw std::runtime_error("cannot draw a token");
    }
    std::string token;
    for (const unsigned char byte : bytes) {
        constexpr char kHex[] = "0123456789abcdef";
        token += kHex[byte >> 4];
        token += kHex[byte & 0x0f];
    }
    return token;
}

// The console's token: the file's, else one drawn for a console other machines can reach,
// else none (loopback stays open to this machine's users, as it always was).
std::string console_token(const ServeOptions& options, bool* drawn) {
    *drawn = false;
    if (!options.token_file.empty()) {
        return read_token(options.token_file);
    }
    if (is_loopback(options.listen)) {
        return {};
    }
    *drawn = true;
    return new_token();
}

// The capture to replay, read whole before anything starts.
std::shared_ptr<const sim::ReplayPlan> replay_plan(const ServeOptions& options) {
    if (options.replay_file.empty()) {
        if (!options.replay_timing.empty() || !options.unmatched.empty() ||
            !options.mask_key.empty()) {
            throw Refused{"--replay-timing, --unmatched and --mask-key go with --replay"};
        }
        return nullptr;
    }
    const auto timing = options.replay_timing.empty()
                            ? std::optional(sim::ReplayTiming::Recorded)
                            : sim::parse_replay_timing(options.replay_timing);
    if (!timing) {
        throw Refused{"--replay-timing: recorded, immediate or paced, not " +
                      options.replay_timing};
    }
    const auto unmatched = options.unmatched.empty()
                               ? std::optional(sim::UnmatchedPolicy::Model)
                               : sim::parse_unmatched_policy(options.unmatched);
    if (!unmatched) {
        throw Refused{"--unmatched: model or silence, not " + options.unmatched};
    }
    const auto mask_key =
        options.mask_key.empty() ? std::nullopt : capture::parse_mask_key(options.mask_key);
    if (!options.mask_key.empty() && !mask_key) {
        throw Refused{"--mask-key: 16 hex digits, not " + options.mask_key};
    }
    std::string why;
    std::optional<sim::ReplayPlan> plan = sim::load_replay_plan(options.replay_file, &why);
    if (!plan) {
        throw Refused{why};
    }
    plan->timing = *timing;
    plan->unmatched = *unmatched;
    plan->mask_key = mask_key;
    return std::make_shared<const sim::ReplayPlan>(std::move(*plan));
}

int serve(ServeOptions options) {
    options.replay = replay_plan(options);
    bool drawn = false;
    const std::string token = console_token(options, &drawn);
    // Bound first: a port in use is refused before the simulator makes its line or link.
    const ListenSocket socket = listen_on(options.listen, options.port);
    BenchConsole console(options);
    ConsoleServer server(console);
    // The printed address lets one browser in without the token in its history.
    const std::string login_code = token.empty() ? std::string() : new_token();
    const int port = server.start(socket, options.listen, options.allow_hosts, token, login_code);
    if (!is_loopback(options.listen)) {
        std::fprintf(stderr,
                     "fee-bench: warning: the console listens on %s, where other machines reach "
                     "it; it has no login, only its token: whoever has the address with the "
                     "token can change the bench\n",
                     options.listen.c_str());
    }
    const std::string host =
        options.listen.find(':') != std::string::npos ? "[" + options.listen + "]" : options.listen;
    std::printf("fee-bench: console on http://%s:%d/%s\n", host.c_str(), port,
                login_code.empty() ? "" : ("?code=" + login_code).c_str());
    if (drawn) {
        // For scripts, which send it as "Authorization: Bearer TOKEN".
        std::printf("fee-bench: token %s\n", token.c_str());
    }
    if (!console.line_on_loopback()) {
        std::fprintf(stderr,
                     "fee-bench: warning: the controller listens on %s, where other machines "
                     "reach it, and has no login: anyone who reaches it can change its records\n",
                     console.line_path().c_str());
    }
    std::printf("fee-bench: controller on %s%s%s\n", console.line_path().c_str(),
                options.link.empty() ? "" : ", linked at ", options.link.c_str());
    std::fflush(stdout);
    sim::wait_for_stop();
    server.stop();
    console.stop();
    return 0;
}

}  // namespace

// What this system cannot serve is refused before anything starts, with its reason.
bool refused_here(const ServeOptions& options) {
    const std::pair<const char*, const std::string*> given[] = {
        {"--link", &options.link}, {"--device", &options.device}, {"--state", &options.state_file}};
    for (const auto& [name, value] : given) {
        if (value->empty()) {
            continue;
        }
        if (const std::optional<std::string> why = sim::option_unavailable(name)) {
            std::fprintf(stderr, "fee-bench: %s\n", why->c_str());
            return true;
        }
    }
    if (options.device.empty() && options.controller_listen.empty() &&
        sim::option_unavailable("--pty")) {
        std::fputs(
            "fee-bench: serve needs --controller-listen tcp://HOST:PORT (or rfc2217://...) "
            "here: this system has no pseudo-terminal to serve the controller on\n",
            stderr);
        return true;
    }
    return false;
}

int serve_bench(const ServeOptions& options) {
    if (refused_here(options)) {
        return 2;
    }
    if ((!options.device.empty() || !options.controller_listen.empty()) && !options.link.empty()) {
        std::fputs(
            "fee-bench: --link is for the pseudo-terminal: a device or a listener keeps "
            "its own name\n",
            stderr);
        return 2;
    }
    if (!options.device.empty() && !options.controller_listen.empty()) {
        std::fputs("fee-bench: --device and --controller-listen exclude each other\n", stderr);
        return 2;
    }
    ventrix::Endpoint endpoint;
    if (!options.controller_listen.empty() &&
        ventrix::parse_url(options.controller_listen.c_str(), endpoint, true) !=
            ventrix::MapRefusal::None) {
        std::fprintf(stderr,
                     "fee-bench: --controller-listen: not tcp://HOST:PORT or "
                     "rfc2217://HOST:PORT: %s\n",
                     options.controller_listen.c_str());
        return 2;
    }
    sim::prepare_for_stop();  // before any thread starts
    try {
        return serve(options);
    } catch (const Refused& refused) {
        std::fprintf(stderr, "fee-bench: %s\n", refused.message.c_str());
        return 2;
    } catch (const PortInUse& e) {
        std::fprintf(stderr, "fee-bench: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fee-bench: %s\n", e.what());
        return 1;
    }
}

}  // namespace fee_bench::console
