#include "tools/bench/console/serve_command.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "sim/bench/bench_files.h"
#include "sim/controller/program_stop.h"
#include "sim/controller/unavailable_options.h"
#include "tools/bench/console/console_server.h"
#include "tools/bench/console/listen_socket.h"
#include "tools/bench/console/random_bytes.h"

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
    // For a file of blanks alone end is npos, the whole text is erased, and the empty test below
    // refuses it.
    const auto end = token.find_last_not_of(" \t\r\n");
    token.erase(end == std::string::npos ? 0 : end + 1);
    // The token may be empty by now; find_first_not_of then gives npos, which min() brings down to
    // a count of 0.
    token.erase(0, std::min(token.find_first_not_of(" \t\r\n"), token.size()));
    // The blanks at both ends are gone, so one found here stands between two words.
    if (token.empty() || token.find_first_of(" \t\r\n;,\"") != std::string::npos) {
        throw Refused{"the token in " + path +
                      " must be one word of printable characters, without ';', ',' or '\"'"};
    }
    return token;
}

// Sixteen random bytes become 32 hex digits, high half first: 0xa7 gives "a7". A failed draw
// throws and ends in exit code 1, so the console does not start without the token it needs.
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

int serve(ServeOptions options) {
    // The capture to replay, read whole before anything starts.
    if (const std::optional<std::string> why = sim::load_replay(options.controller)) {
        throw Refused{*why};
    }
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
    const std::string& link = options.controller.link;
    std::printf("fee-bench: controller on %s%s%s\n", console.line_path().c_str(),
                link.empty() ? "" : ", linked at ", link.c_str());
    std::fflush(stdout);
    sim::wait_for_stop();
    server.stop();
    console.stop();
    return 0;
}

// The choices of the controller's line that exclude each other, and a line this system cannot
// serve; what this system cannot serve of the rest the simulator's own options refused.
std::optional<std::string> line_refused(const sim::ProgramChoices& controller) {
    const bool device = !controller.controller.device.empty();
    const bool listen = !controller.controller.listen.empty();
    if (!device && !listen && sim::option_unavailable("--pty")) {
        return "serve needs --controller-listen tcp://HOST:PORT (or rfc2217://...) here: this "
               "system has no pseudo-terminal to serve the controller on";
    }
    if ((device || listen) && !controller.link.empty()) {
        return "--link is for the pseudo-terminal: a device or a listener keeps its own name";
    }
    if (device && listen) {
        return "--device and --controller-listen exclude each other";
    }
    return sim::replay_options_alone(controller);
}

}  // namespace

int serve_bench(const ServeOptions& options) {
    if (const std::optional<std::string> why = line_refused(options.controller)) {
        std::fprintf(stderr, "fee-bench: %s\n", why->c_str());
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
