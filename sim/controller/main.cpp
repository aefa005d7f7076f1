// ventrix-sim: the simulated controller on a pseudo-terminal or a serial line, for tests,
// demos, desks and host PCs on a cable.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/parser.h"
#include "project_version.h"
#include "sim/controller/controller_server.h"
#include "sim/controller/frame_log.h"
#include "sim/controller/program_help.h"
#include "sim/controller/program_options.h"
#include "sim/controller/program_stop.h"

namespace {

int refused(const std::string& message) {
    std::fprintf(stderr, "ventrix-sim: %s\n", message.c_str());
    return 2;
}

int usage_error(const std::string& message) {
    return refused(message + " (see --help)");
}

std::optional<int> check_combination(const sim::ProgramChoices& choices) {
    const bool device = !choices.controller.device.empty();
    const bool listen = !choices.controller.listen.empty();
    const int lines = int{choices.pty} + int{device} + int{listen};
    if (lines != 1) {
        return usage_error(lines == 0 ? "--pty, --device or --listen is required"
                                      : "--pty, --device and --listen exclude each other");
    }
    if (const std::optional<std::string> why = sim::replay_options_alone(choices)) {
        return usage_error(*why);
    }
    if (!choices.pty && !choices.link.empty()) {
        return usage_error("--link is for --pty only: a device or a listener keeps its own name");
    }
    return std::nullopt;
}

// Fills choices from argv; returns an exit code when the program should stop at once.
std::optional<int> parse_args(int argc, char** argv, sim::ProgramChoices& choices) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const cli::ParseResult parsed = cli::parse(sim::program_grammar(), args);
    if (!parsed.invocation) {
        return refused(parsed.error);
    }
    if (parsed.invocation->version) {
        std::printf("ventrix-sim %s\n", FEE_PROJECT_VERSION);
        return 0;
    }
    if (parsed.invocation->help) {
        std::fputs(sim::program_help().c_str(), stdout);
        return 0;
    }
    if (const std::optional<std::string> why = sim::apply_options(*parsed.invocation, choices)) {
        return usage_error(*why);
    }
    return check_combination(choices);
}

// Paths in a message come from the command line: escaped, so the message stays one line.
int failed(const std::exception& e, int status) {
    std::fprintf(stderr, "ventrix-sim: %s\n", sim::escape_text(e.what()).c_str());
    return status;
}

int serve(sim::ProgramChoices& choices) {
    // A `quit` asks for the stop a signal (or a console event) would.
    choices.controller.on_quit = [] { sim::request_stop(); };
    sim::ControllerServer controller(choices.controller);
    if (!choices.link.empty()) {
        controller.link(choices.link);
    }
    if (!choices.controller.listen.empty() && !controller.on_loopback()) {
        std::fprintf(stderr,
                     "ventrix-sim: warning: %s is reachable from other machines, and the "
                     "simulator has no login: anyone who reaches it can change its records\n",
                     controller.line_address().c_str());
    }
    std::printf("%s\n", controller.line_address().c_str());
    std::fflush(stdout);
    sim::wait_for_stop();
    controller.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    sim::ProgramChoices choices;
    if (const std::optional<int> done = parse_args(argc, argv, choices)) {
        return *done;
    }
    // The capture, read whole before anything is served.
    if (const std::optional<std::string> why = sim::load_replay(choices)) {
        return refused(*why);
    }
    sim::prepare_for_stop();
    try {
        return serve(choices);
    } catch (const sim::PathRefused& e) {
        return failed(e, 2);
    } catch (const sim::StateRefused& e) {
        return failed(e, 2);
    } catch (const std::exception& e) {
        return failed(e, 1);
    }
}
