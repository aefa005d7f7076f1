// ventrix-sim: the simulated controller on a pseudo-terminal or a serial line, for tests,
// demos, desks and host PCs on a cable.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/port_map.h"
#include "project_version.h"
#include "sim/controller/faults.h"
#include "sim/controller/program_stop.h"
#include "sim/controller/pty_controller.h"
#include "sim/controller/replay_file.h"
#include "sim/controller/unavailable_options.h"
#include "tools/capture/card_mask.h"

namespace {

// The help, one block an option: what this system cannot serve is left out of it (and refused
// with its reason when given).
struct HelpBlock {
    std::string_view option;  // empty: shown everywhere
    std::string_view text;
};

constexpr HelpBlock kSynopsis[] = {
    {"--pty", "ventrix-sim --pty [options]"},
    {"--device", "ventrix-sim --device PATH [options]"},
    {"--listen", "ventrix-sim --listen URL [options]"},
};

constexpr HelpBlock kOptionHelp[] = {
    {"--pty",
     R"(  --pty              open the pseudo-terminal and print its slave path on stdout (one line)
)"},
    {"--device",
     R"(  --device PATH      serve this serial device instead (a USB adapter cabled null-modem to the
                     host, or one end of a linked pseudo-terminal pair) at 9600 8N1 raw, held
                     exclusively; its path is printed on stdout
)"},
    {"--listen",
     R"(  --listen URL       listen on TCP, as a serial device server does: tcp://HOST:PORT
                     (the line's bytes as they are) or rfc2217://HOST:PORT (Telnet with the
                     COM-PORT-OPTION); port 0 takes a free one. One connection at a time,
                     closed after 3 s without a request;
                     the URL with the port listened on is printed on stdout. A host maps a
                     COM port to it with VENTRIX_PORTS. An address other than loopback
                     (127.0.0.1, ::1) warns: the simulator has no login
)"},
    {"--link",
     R"(  --link PATH        also make a symlink PATH to the slave (kept current, removed at exit),
                     e.g. <dir>/COM7 with VENTRIX_DEVICE_DIR=<dir>, or
                     $WINEPREFIX/dosdevices/com7 for a Windows program under Wine; PATH may
                     only be absent or a link to a terminal (/dev/pts/... that no running
                     simulator holds, or a serial port /dev/tty..., put back at exit)
)"},
    {"--address",
     R"(  --address N|any    the controller's address (decimal or 0x-hex; default 1); "any" answers
                     every address
)"},
    {"--records", R"(  --records N        start with N generated records (0-4000, default 5)
)"},
    {"--pace",
     R"(  --pace             send each reply byte at the 9600 8N1 line rate (1.04 ms a byte), the
                     first once the request's own time on the wire has passed
)"},
    {"--state",
     R"(  --state FILE       keep records, list, clock, flash and settings in FILE: read at the start
                     (then --records does not apply), rewritten after every change; one
                     simulator a FILE
)"},
    {"--log",
     R"(  --log FILE         hex log, appended to FILE (never a link, a FIFO or the state file), one
                     flushed line per frame:
                       req <bytes>  a request      rep <bytes>  the bytes sent back
                       bad <bytes>  rejected input note <text>  what the simulator did
)"},
    {"--fault", R"(  --fault FAULT      a standing fault on every reply (see below)
)"},
    {"--control",
     R"(  --control PATH     create a FIFO at PATH (removed at exit; PATH may only be absent or a
                     FIFO no running simulator reads) and read command lines from it, each at most 4096 bytes; a line
                     ends at a newline or where its writer closes the FIFO. Lines written
                     before a request arrives apply to that request:
                       fault FAULT       standing fault until cleared
                       fault-once FAULT  fault for the next answered request only
                       clear             no faults
                       reset             model and faults as at the start
                       records N         reseed the model with N records (0-4000)
                       quit              exit as on SIGTERM
)"},
    {"--replay",
     R"(  --replay FILE      answer as the capture FILE recorded (a capture file or a VENTRIX_TRACE
                     file): each request gets the reply that followed the same request bytes
                     there, a request that repeats the recorded replies in their order
)"},
    {"--replay-timing",
     R"(  --replay-timing T  recorded (each reply run at its recorded delay; the default), immediate
                     (at once) or paced (at the line rate, as --pace)
)"},
    {"--unmatched",
     R"(  --unmatched U      a request the capture holds no reply for: model (the model answers;
                     the default) or silence (no answer); the log names each one with the
                     nearest recorded request
)"},
    {"--mask-key",
     R"(  --mask-key HEX     the key a capture made with --mask-cards was masked with (16 hex
                     digits): each request's card serials are masked alike before it is
                     matched
)"},
    {"", R"(  --help             this text
  --version          the simulator's version
)"},
};

constexpr HelpBlock kLines[] = {
    {"--pty", "a pseudo-terminal"},
    {"--device", "a serial device"},
    {"--listen", "TCP"},
};

bool shown_here(const HelpBlock& block) {
    return block.option.empty() || !sim::option_unavailable(block.option);
}

// "a, b or c" of the lines this system serves.
std::string line_choice() {
    std::vector<std::string_view> lines;
    for (const HelpBlock& line : kLines) {
        if (shown_here(line)) {
            lines.push_back(line.text);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == lines.size() ? " or " : ", ");
        text += lines[i];
    }
    return text;
}

std::string help_text() {
    std::string text;
    for (const HelpBlock& line : kSynopsis) {
        if (shown_here(line)) {
            text += (text.empty() ? "usage: " : "       ") + std::string(line.text) + "\n";
        }
    }
    text += "\nServes a simulated controller on " + line_choice() + ",\nuntil " +
            sim::stop_words() +
            " (exit 0). Bad arguments, an option this system cannot serve, a\n"
            "path that holds something else, a device that is no terminal or is in use, and a bad\n"
            "state file exit 2.\n\n";
    for (const HelpBlock& block : kOptionHelp) {
        if (shown_here(block)) {
            text += block.text;
        }
    }
    return text + "\nFaults: " + sim::fault_syntax() + "\n";
}

constexpr std::size_t kEchoLimit = 80;
constexpr std::size_t kLongestValue = 4096;  // a path's limit; no option needs more

struct Options {
    bool pty = false;
    std::string link;
    std::string replay;
    std::optional<sim::ReplayTiming> replay_timing;
    std::optional<capture::MaskKey> mask_key;
    std::optional<sim::UnmatchedPolicy> unmatched;
    sim::PtyOptions controller;
};

// An argument as it may be shown back: escaped and cut.
std::string shown(std::string_view text) {
    const bool cut = text.size() > kEchoLimit;
    return sim::escape_text(text.substr(0, kEchoLimit)) + (cut ? "..." : "");
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "ventrix-sim: %s (try --help)\n", message.c_str());
    return 2;
}

// What an option does with its value; the reason when the value is refused.
using Setter = std::optional<std::string> (*)(Options&, std::string_view);

struct OptionRule {
    std::string_view name;
    bool takes_value;
    Setter set;
};

std::optional<std::string> set_mask_key(Options& o, std::string_view v) {
    o.mask_key = capture::parse_mask_key(v);
    if (!o.mask_key) {
        return "bad --mask-key " + shown(v) + " (16 hex digits)";
    }
    return std::nullopt;
}

const OptionRule kOptions[] = {
    {"--pty", false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.pty = true;
         return std::nullopt;
     }},
    {"--device", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.controller.device = v;
         return std::nullopt;
     }},
    {"--listen", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         ventrix::Endpoint endpoint;
         const std::string url(v);
         if (const ventrix::MapRefusal why = ventrix::parse_url(url.c_str(), endpoint, true);
             why != ventrix::MapRefusal::None) {
             return "bad --listen " + shown(v) + ": " + ventrix::refusal_words(why);
         }
         o.controller.listen = url;
         return std::nullopt;
     }},
    {"--link", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.link = v;
         return std::nullopt;
     }},
    {"--control", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.controller.control_path = v;
         return std::nullopt;
     }},
    {"--log", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.controller.log_path = v;
         return std::nullopt;
     }},
    {"--state", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.controller.state_path = v;
         return std::nullopt;
     }},
    {"--pace", false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.controller.pace = true;
         return std::nullopt;
     }},
    {"--address", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         const auto address = sim::parse_address(v);
         if (!address) {
             return "bad address: " + shown(v) + " (0-255 or any)";
         }
         o.controller.address = *address;
         return std::nullopt;
     }},
    {"--fault", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         std::string error;
         const auto fault = sim::parse_fault(v, &error);
         if (!fault) {
             return "bad fault " + shown(v) + ": " + error;
         }
         o.controller.standing_fault = *fault;
         return std::nullopt;
     }},
    {"--replay", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.replay = v;
         return std::nullopt;
     }},
    {"--replay-timing", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.replay_timing = sim::parse_replay_timing(v);
         if (!o.replay_timing) {
             return "bad --replay-timing " + shown(v) + " (recorded, immediate or paced)";
         }
         return std::nullopt;
     }},
    {"--unmatched", true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.unmatched = sim::parse_unmatched_policy(v);
         if (!o.unmatched) {
             return "bad --unmatched " + shown(v) + " (model or silence)";
         }
         return std::nullopt;
     }},
    {"--mask-key", true, set_mask_key},
    {"--records", true,
     [](Options& o, std::string_view v) -> std::
                                            optional<std::string> {
                                                std::string error;
                                                const auto count =
                                                    sim::parse_record_count(v, &error);
                                                if (!count) {
                                                    return "bad record count " + shown(v) + ": " +
                                                           error;
                                                }
                                                o.controller.seed_records = *count;
                                                return std::nullopt;
                                            }},
};

const OptionRule* find_option(std::string_view name) {
    for (const OptionRule& option : kOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

std::optional<int> check_combination(const Options& options) {
    const bool device = !options.controller.device.empty();
    const bool listen = !options.controller.listen.empty();
    const int lines = int{options.pty} + int{device} + int{listen};
    if (lines != 1) {
        return usage_error(lines == 0 ? "--pty, --device or --listen is required"
                                      : "--pty, --device and --listen exclude each other");
    }
    const bool replay_options = options.replay_timing || options.unmatched || options.mask_key;
    if (options.replay.empty() && replay_options) {
        return usage_error("--replay-timing, --unmatched and --mask-key go with --replay");
    }
    if (!options.pty && !options.link.empty()) {
        return usage_error("--link is for --pty only: a device or a listener keeps its own name");
    }
    return std::nullopt;
}

// Fills options from argv; returns an exit code when the program should stop at once.
std::optional<int> parse_args(int argc, char** argv, Options& options) {
    std::vector<std::string_view> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(help_text().c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("ventrix-sim %s\n", FEE_PROJECT_VERSION);
            return 0;
        }
        const OptionRule* option = find_option(arg);
        if (option == nullptr) {
            return usage_error("unknown option: " + shown(arg));
        }
        if (const std::optional<std::string> why = sim::option_unavailable(option->name)) {
            return usage_error(*why);
        }
        if (std::find(seen.begin(), seen.end(), option->name) != seen.end()) {
            return usage_error("option given twice: " + shown(arg));
        }
        seen.push_back(option->name);
        if (option->takes_value && i + 1 >= argc) {
            return usage_error("missing value: " + shown(arg));
        }
        const std::string_view value = option->takes_value ? argv[++i] : "";
        if (value.size() > kLongestValue) {
            return usage_error("value too long for " + shown(arg) + ": " + shown(value));
        }
        if (const std::optional<std::string> error = option->set(options, value)) {
            return usage_error(*error);
        }
    }
    return check_combination(options);
}

// Paths in a message come from the command line: escaped, so the message stays one line.
int failed(const std::exception& e, int status) {
    std::fprintf(stderr, "ventrix-sim: %s\n", sim::escape_text(e.what()).c_str());
    return status;
}

// The capture, read whole before anything is served; exit 2 with its line and reason when
// refused.
std::optional<int> load_replay(Options& options) {
    if (options.replay.empty()) {
        return std::nullopt;
    }
    std::string why;
    auto plan = sim::load_replay_plan(options.replay, &why);
    if (!plan) {
        std::fprintf(stderr, "ventrix-sim: %s\n", sim::escape_text(why).c_str());
        return 2;
    }
    plan->timing = options.replay_timing.value_or(sim::ReplayTiming::Recorded);
    plan->unmatched = options.unmatched.value_or(sim::UnmatchedPolicy::Model);
    plan->mask_key = options.mask_key;
    options.controller.replay = std::make_shared<const sim::ReplayPlan>(std::move(*plan));
    return std::nullopt;
}

int serve(Options& options) {
    // A `quit` asks for the stop a signal (or a console event) would.
    options.controller.on_quit = [] { sim::request_stop(); };
    sim::PtyController controller(options.controller);
    if (!options.link.empty()) {
        controller.link(options.link);
    }
    if (!options.controller.listen.empty() && !controller.on_loopback()) {
        std::fprintf(stderr,
                     "ventrix-sim: warning: %s is reachable from other machines, and the "
                     "simulator has no login: anyone who reaches it can change its records\n",
                     controller.slave_path().c_str());
    }
    std::printf("%s\n", controller.slave_path().c_str());
    std::fflush(stdout);
    sim::wait_for_stop();
    controller.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> done = parse_args(argc, argv, options)) {
        return *done;
    }
    if (const std::optional<int> done = load_replay(options)) {
        return *done;
    }
    sim::prepare_for_stop();
    try {
        return serve(options);
    } catch (const sim::PathRefused& e) {
        return failed(e, 2);
    } catch (const sim::StateRefused& e) {
        return failed(e, 2);
    } catch (const std::exception& e) {
        return failed(e, 1);
    }
}
