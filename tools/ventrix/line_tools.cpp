#include "tools/ventrix/line_tools.h"

#include <fstream>
#include <iostream>

#include "capture/card_mask.h"
#include "tools/ventrix/decode_command.h"
#include "tools/ventrix/monitor.h"
#include "tools/ventrix/replay_check_command.h"

namespace ventrix_cli {
namespace {

// Also returned when decode's input file cannot be opened, which keeps it apart from the 1 that
// run_decode returns for unreadable lines.
constexpr int kExitUsage = 2;

constexpr const char* kDecodeHelp =
    "Usage: ventrix-cli decode [--json] [FILE]\n"
    "\n"
    "Decodes controller frames from FILE, or from standard input without one (or with -).\n"
    "Each line may be a simulator log line (req/rep/bad <hex>), a library trace line\n"
    "(send/receive events), or hex bytes of a capture, with > before what the host sent and\n"
    "< before what came back (# starts a comment). Prints one line per frame: direction,\n"
    "command, fields, check bytes, verdict; bytes of no frame as noise; a frame that stops\n"
    "as cut. --json prints one JSON object per line instead.\n";

constexpr const char* kMonitorHelp =
    "Usage: ventrix-cli monitor --host DEV|URL --controller DEV|URL [--log FILE] [--json]\n"
    "                           [--capture FILE [--mask-cards [--mask-key HEX]]]\n"
    "\n"
    "Sits between a host and a controller on two serial devices (Linux): opens both at\n"
    "9600 8N1 raw, passes every byte on at once in both directions and prints each frame\n"
    "as it completes, with the time from request to reply. --log appends the same lines to\n"
    "FILE. Stops on Ctrl-C (or SIGTERM on Linux).\n"
    "--capture writes every run of bytes seen in both directions, with its time, the line\n"
    "settings and what the monitor concluded, to FILE (made, or emptied when it is a capture\n"
    "file already; a link, a FIFO or another kind of file is refused). --mask-cards masks\n"
    "the card serials in it, the same serial always the same way (--mask-key: 16 hex digits,\n"
    "to mask several captures alike). The format: docs/capture.md.\n"
    "Either side may be a TCP endpoint instead, tcp://HOST:PORT (raw) or rfc2217://HOST:PORT\n"
    "(Telnet with the COM-PORT-OPTION): on the host's side the monitor listens there and the\n"
    "host's port is mapped to it with VENTRIX_PORTS; on the controller's side it connects to a\n"
    "serial device server (or ventrix-sim --listen), once for each host connection. On\n"
    "Windows both sides are TCP endpoints.\n";

int usage(const std::string& message, const char* help) {
    std::cerr << "ventrix-cli: " << message << "\n\n" << help;
    return kExitUsage;
}

// json comes in as true when --json stood before the verb; the option after the verb can only turn
// it on.
int decode(const std::vector<std::string>& args, bool json) {
    std::string file;
    // Arguments are taken in order, so --help wins only over mistakes that come after it.
    for (const std::string& a : args) {
        if (a == "--help") {
            std::cout << kDecodeHelp;
            return 0;
        }
        if (a == "--json") {
            // The length test lets a lone "-" through as a file name; it stands for standard input
            // below.
            json = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // "-" counts as a file here too, so "decode - trace.txt" is refused.
            return usage("decode: unknown option " + a, kDecodeHelp);
        } else if (!file.empty()) {
            return usage("decode: more than one file", kDecodeHelp);
        } else {
            file = a;
        }
    }
    // Both ways end in the same run_decode, which sees only streams.
    if (file.empty() || file == "-") {
        return run_decode(std::cin, std::cout, std::cerr, json);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "ventrix-cli decode: " << file << " cannot be opened\n";
        return kExitUsage;
    }
    return run_decode(in, std::cout, std::cerr, json);
}

int monitor(const std::vector<std::string>& args, bool json) {
    MonitorOptions o;
    o.json = json;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help") {
            std::cout << kMonitorHelp;
            return 0;
        }
        if (a == "--json" || a == "--mask-cards") {
            (a == "--json" ? o.json : o.mask_cards) = true;
            continue;
        }
        std::string* value = a == "--host"         ? &o.host
                             : a == "--controller" ? &o.controller
                             : a == "--log"        ? &o.log
                             : a == "--capture"    ? &o.capture
                             : a == "--mask-key"   ? &o.mask_key
                                                   : nullptr;
        if (value == nullptr) {
            return usage("monitor: unknown argument " + a, kMonitorHelp);
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            return usage("monitor: " + a + " needs a value", kMonitorHelp);
        }
        *value = args[++i];
    }
    if (o.host.empty() || o.controller.empty()) {
        return usage("monitor: --host and --controller are required", kMonitorHelp);
    }
    if (o.mask_cards && o.capture.empty()) {
        return usage("monitor: --mask-cards masks a capture: give --capture FILE", kMonitorHelp);
    }
    if (!o.mask_key.empty() && (!o.mask_cards || !capture::parse_mask_key(o.mask_key))) {
        return usage("monitor: --mask-key takes 16 hex digits, with --mask-cards", kMonitorHelp);
    }
    return run_monitor(o);
}

}  // namespace

std::optional<int> run_line_tool(const std::vector<std::string>& args) {
    bool json = false;
    std::size_t i = 0;
    while (i < args.size() && args[i] == "--json") {
        json = true;
        ++i;
    }
    if (i == args.size()) {
        return std::nullopt;
    }
    const std::vector<std::string> rest(args.begin() + static_cast<long>(i + 1), args.end());
    // "help decode" as "decode --help", as every other verb's help is asked for.
    if (args[i] == "help" && rest.size() == 1 &&
        (rest[0] == "decode" || rest[0] == "monitor" || rest[0] == "replay-check")) {
        std::cout << (rest[0] == "decode"    ? kDecodeHelp
                      : rest[0] == "monitor" ? kMonitorHelp
                                             : kReplayCheckHelp);
        return 0;
    }
    if (args[i] == "replay-check") {
        return run_replay_check(rest, std::cout, std::cerr);
    }
    if (args[i] == "decode") {
        return decode(rest, json);
    }
    if (args[i] == "monitor") {
        return monitor(rest, json);
    }
    return std::nullopt;
}

const char* line_tools_help() {
    return "\nVerbs that load no library (see VERB --help):\n"
           "  decode [FILE]               decode controller frames from a log, trace or capture\n"
           "  monitor --host DEV|URL --controller DEV|URL [--log FILE] [--capture FILE]\n"
           "                              pass a host's line to a controller and decode it "
           "(devices: Linux)\n"
           "  replay-check CAPTURE --against TRACE|CAPTURE\n"
           "                              compare two runs of a host call by call\n";
}

}  // namespace ventrix_cli
