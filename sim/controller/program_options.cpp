/*
 * Holds one table row per command-line option, with its grammar rule, its setter and its help
 * text, and derives the parser's grammar, the lookups and the applying of values from that table.
 * A parsed command line goes through apply_options, which hands each given value to its row's
 * setter to check and store in ProgramChoices. The replay options stay optional values until
 * load_replay reads the capture and fills in their defaults, so replay_options_alone can still
 * tell a given option from one left out.
 */
#include "sim/controller/program_options.h"

#include <array>
#include <iterator>
#include <memory>
#include <utility>

#include "controller/port_map.h"
#include "sim/controller/control_command.h"
#include "sim/controller/frame_log.h"
#include "sim/controller/replay_file.h"
#include "sim/controller/responder.h"
#include "sim/controller/unavailable_options.h"

namespace sim {
namespace {

// Counts bytes before escaping: 80 unprintable bytes become 320 characters of \xNN.
constexpr std::size_t kEchoLimit = 80;
constexpr std::size_t kLongestValue = 4096;  // a path's limit; no option needs more

using Refusal = std::optional<std::string>;

// The setters share one signature so that the table can hold them: the choices, the option as it
// is named in messages, and its value. Each returns nullopt once the value is stored, or the words
// of the refusal.
Refusal set_pty(ProgramChoices& c, std::string_view, std::string_view) {
    c.pty = true;
    return std::nullopt;
}

Refusal set_device(ProgramChoices& c, std::string_view, std::string_view v) {
    c.controller.device = v;
    return std::nullopt;
}

// The endpoint is parsed only to refuse a bad URL while arguments are still being read; what is
// kept is the text, which open_line turns into an endpoint again. The copy into url gives
// parse_url the terminated string it takes, which a string_view does not promise.
Refusal set_listen(ProgramChoices& c, std::string_view given, std::string_view v) {
    ventrix::Endpoint endpoint;
    const std::string url(v);
    if (const ventrix::MapRefusal why = ventrix::parse_url(url.c_str(), endpoint, true);
        why != ventrix::MapRefusal::None) {
        return "bad " + std::string(given) + " " + shown(v) + ": " + ventrix::refusal_words(why);
    }
    c.controller.listen = url;
    return std::nullopt;
}

Refusal set_link(ProgramChoices& c, std::string_view, std::string_view v) {
    c.link = v;
    return std::nullopt;
}

Refusal set_address(ProgramChoices& c, std::string_view, std::string_view v) {
    const auto address = parse_address(v);
    if (!address) {
        return "bad address: " + shown(v) + " (0-255 or any)";
    }
    c.controller.address = *address;
    return std::nullopt;
}

Refusal set_records(ProgramChoices& c, std::string_view, std::string_view v) {
    std::string error;
    const auto count = parse_record_count(v, &error);
    if (!count) {
        return "bad record count " + shown(v) + ": " + error;
    }
    c.controller.seed_records = *count;
    return std::nullopt;
}

Refusal set_pace(ProgramChoices& c, std::string_view, std::string_view) {
    c.controller.pace = true;
    return std::nullopt;
}

Refusal set_state(ProgramChoices& c, std::string_view, std::string_view v) {
    c.controller.state_path = v;
    return std::nullopt;
}

Refusal set_log(ProgramChoices& c, std::string_view, std::string_view v) {
    c.controller.log_path = v;
    return std::nullopt;
}

// The fault is kept parsed, not as text: "cut:5" becomes Cut with param 5, and a name without its
// number gets that kind's default. For a number out of range, the error appended here carries the
// range.
Refusal set_fault(ProgramChoices& c, std::string_view, std::string_view v) {
    std::string error;
    const auto fault = parse_fault(v, &error);
    if (!fault) {
        return "bad fault " + shown(v) + ": " + error;
    }
    c.controller.standing_fault = *fault;
    return std::nullopt;
}

Refusal set_control(ProgramChoices& c, std::string_view, std::string_view v) {
    c.controller.control_path = v;
    return std::nullopt;
}

Refusal set_replay(ProgramChoices& c, std::string_view, std::string_view v) {
    c.replay = v;
    return std::nullopt;
}

// The result is stored before it is checked, so a refused word leaves the choice empty, just as if
// the option had not been given. That does no harm because apply_options stops at the first
// refusal.
Refusal set_replay_timing(ProgramChoices& c, std::string_view given, std::string_view v) {
    c.replay_timing = parse_replay_timing(v);
    if (!c.replay_timing) {
        return "bad " + std::string(given) + " " + shown(v) + " (recorded, immediate or paced)";
    }
    return std::nullopt;
}

// Left empty when the option is absent; the default policy is filled in by load_replay, not here,
// so that replay_options_alone can see whether it was given.
Refusal set_unmatched(ProgramChoices& c, std::string_view given, std::string_view v) {
    c.unmatched = parse_unmatched_policy(v);
    if (!c.unmatched) {
        return "bad " + std::string(given) + " " + shown(v) + " (model or silence)";
    }
    return std::nullopt;
}

Refusal set_mask_key(ProgramChoices& c, std::string_view given, std::string_view v) {
    c.mask_key = capture::parse_mask_key(v);
    if (!c.mask_key) {
        return "bad " + std::string(given) + " " + shown(v) + " (16 hex digits)";
    }
    return std::nullopt;
}

// The help passed here is the rule's own short text, apart from the laid-out block beside the
// setter that --help prints. The final true is what sets a flag apart from a valued option.
constexpr cli::OptionRule flag(std::string_view name, std::string_view help) {
    return {name, cli::text_arg("", help), false, "", true};
}

constexpr cli::OptionRule valued(std::string_view name, std::string_view value,
                                 std::string_view help) {
    return {name, cli::text_arg(value, help), false, ""};
}

// The order of rows matters twice: --help prints them in it, and apply_options applies them in it.
// Each help block must end with its own newline, since program_help joins the blocks with nothing
// between them.
const ProgramOption kOptions[] = {
    {flag("pty", "the controller on a pseudo-terminal of its own"), set_pty,
     R"(  --pty              open the pseudo-terminal and print its slave path on stdout (one line)
)"},
    {valued("device", "path", "the controller on this serial device instead"), set_device,
     R"(  --device PATH      serve this serial device instead (a USB adapter cabled null-modem to the
                     host, or one end of a linked pseudo-terminal pair) at 9600 8N1 raw, held
                     exclusively; its path is printed on stdout
)"},
    {valued("listen", "url", "the controller on TCP instead, tcp:// or rfc2217://HOST:PORT"),
     set_listen,
     R"(  --listen URL       listen on TCP, as a serial device server does: tcp://HOST:PORT
                     (the line's bytes as they are) or rfc2217://HOST:PORT (Telnet with the
                     COM-PORT-OPTION); port 0 takes a free one. One connection at a time,
                     closed after 3 s without a request;
                     the URL with the port listened on is printed on stdout. A host maps a
                     COM port to it with VENTRIX_PORTS. An address other than loopback
                     (127.0.0.1, ::1) warns: the simulator has no login
)"},
    {valued("link", "path", "a symlink to the controller's pseudo-terminal"), set_link,
     R"(  --link PATH        also make a symlink PATH to the slave (kept current, removed at exit),
                     e.g. <dir>/COM7 with VENTRIX_DEVICE_DIR=<dir>, or
                     $WINEPREFIX/dosdevices/com7 for a Windows program under Wine; PATH may
                     only be absent or a link to a terminal (/dev/pts/... that no running
                     simulator holds, or a serial port /dev/tty..., put back at exit)
)"},
    {valued("address", "n|any", "the controller's address (default 1), or any"), set_address,
     R"(  --address N|any    the controller's address (decimal or 0x-hex; default 1); "any" answers
                     every address
)"},
    {valued("records", "n", "start the controller with N records (0 to 4000), default 5"),
     set_records, R"(  --records N        start with N generated records (0-4000, default 5)
)"},
    {flag("pace", "replies at the line rate of 9600 8N1"), set_pace,
     R"(  --pace             send each reply byte at the 9600 8N1 line rate (1.04 ms a byte), the
                     first once the request's own time on the wire has passed
)"},
    {valued("state", "file", "the controller's records, list and clock kept here, not --records"),
     set_state,
     R"(  --state FILE       keep records, list, clock, flash and settings in FILE: read at the start
                     (then --records does not apply), rewritten after every change; one
                     simulator a FILE
)"},
    {valued("log", "file", "the simulator's frame log, a hex line a frame"), set_log,
     R"(  --log FILE         hex log, appended to FILE (never a link, a FIFO or the state file), one
                     flushed line per frame:
                       req <bytes>  a request      rep <bytes>  the bytes sent back
                       bad <bytes>  rejected input note <text>  what the simulator did
)"},
    {valued("fault", "fault", "a standing fault on every reply"), set_fault,
     R"(  --fault FAULT      a standing fault on every reply (see below)
)"},
    {valued("control", "path", "a FIFO of control lines"), set_control,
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
    {valued("replay", "file", "the controller answers as this capture recorded"), set_replay,
     R"(  --replay FILE      answer as the capture FILE recorded (a capture file or a VENTRIX_TRACE
                     file): each request gets the reply that followed the same request bytes
                     there, a request that repeats the recorded replies in their order
)"},
    {valued("replay-timing", "mode", "replayed replies recorded (default), immediate or paced"),
     set_replay_timing,
     R"(  --replay-timing T  recorded (each reply run at its recorded delay; the default), immediate
                     (at once) or paced (at the line rate, as --pace)
)"},
    {valued("unmatched", "policy", "a request the capture never saw: model (default) or silence"),
     set_unmatched,
     R"(  --unmatched U      a request the capture holds no reply for: model (the model answers;
                     the default) or silence (no answer); the log names each one with the
                     nearest recorded request
)"},
    {valued("mask-key", "hex", "the key a masked capture was made with (16 hex digits)"),
     set_mask_key,
     R"(  --mask-key HEX     the key a capture made with --mask-cards was masked with (16 hex
                     digits): each request's card serials are masked alike before it is
                     matched
)"},
};

}  // namespace

// Cuts first and escapes afterwards, so a \xNN is never split in the middle. A value of exactly 80
// bytes is shown whole; one of 81 shows its first 80 and then "...".
std::string shown(std::string_view text) {
    const bool cut = text.size() > kEchoLimit;
    return escape_text(text.substr(0, kEchoLimit)) + (cut ? "..." : "");
}

// The span looks into the static table, so it and the rows reached through it stay valid for the
// whole run.
std::span<const ProgramOption> program_options() {
    return kOptions;
}

// Wants the bare name, without dashes and in full: "pty" finds its row, "--pty" gives null.
const ProgramOption* find_program_option(std::string_view name) {
    for (const ProgramOption& option : kOptions) {
        if (option.rule.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Both the rules and the grammar are built once, on the first call, and kept as statics, so the
// returned reference stays good and the rules live as long as the grammar made from them. The
// array takes its size from the table, so a new row reaches the parser without a change here.
const cli::ToolGrammar& program_grammar() {
    static const auto rules = [] {
        std::array<cli::OptionRule, std::size(kOptions)> all{};
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = kOptions[i].rule;
        }
        return all;
    }();
    static const cli::ToolGrammar grammar{
        "ventrix-sim", "ventrix-sim: a simulated controller", rules, {}, {}, false};
    return grammar;
}

std::optional<std::string> apply_option(const ProgramOption& option, std::string_view given,
                                        std::string_view value, ProgramChoices& choices) {
    // Asked before the value is looked at, so an option this system cannot serve is refused for
    // that reason even when its value is bad as well.
    if (std::optional<std::string> why = option_unavailable(given)) {
        return why;
    }
    // Checked ahead of every setter, so none of them handles a longer value: 4096 bytes pass, 4097
    // are refused, and the message shows only the start of the value.
    if (value.size() > kLongestValue) {
        return "value too long for " + shown(given) + ": " + shown(value);
    }
    return option.set(choices, given, value);
}

// Walks the table, not the command line, so with two bad options the one reported is the earlier
// row, whatever order they were typed in. Options not given are skipped and keep the defaults in
// choices. A refusal leaves the values of earlier rows already stored, so the choices are not to
// be used after one.
std::optional<std::string> apply_options(const cli::Invocation& inv, ProgramChoices& choices) {
    for (const ProgramOption& option : kOptions) {
        const auto it = inv.options.find(option.rule.name);
        if (it == inv.options.end()) {
            continue;
        }
        // The rule's name has no dashes; the availability check and the messages take the option
        // as a user types it.
        const std::string given = "--" + std::string(option.rule.name);
        if (auto why = apply_option(option, given, it->second.text, choices)) {
            return why;
        }
    }
    return std::nullopt;
}

// Has to be asked separately, because load_replay returns at once when there is no capture and
// would pass over these options without a word.
std::optional<std::string> replay_options_alone(const ProgramChoices& choices) {
    const bool replay_options = choices.replay_timing || choices.unmatched || choices.mask_key;
    if (choices.replay.empty() && replay_options) {
        return "--replay-timing, --unmatched and --mask-key go with --replay";
    }
    return std::nullopt;
}

// Needs the options applied first, and must run before the server is built from
// choices.controller, which is where the finished plan goes. Without a capture it succeeds and
// leaves the plan unset.
std::optional<std::string> load_replay(ProgramChoices& choices) {
    if (choices.replay.empty()) {
        return std::nullopt;
    }
    std::string why;
    auto plan = load_replay_plan(choices.replay, &why);
    if (!plan) {
        // The reason may quote a path or other outside text; escaping keeps the message on one
        // line.
        return escape_text(why);
    }
    // The defaults for options left out are settled here. The mask key has none: when not given,
    // it stays empty in the plan.
    plan->timing = choices.replay_timing.value_or(ReplayTiming::Recorded);
    plan->unmatched = choices.unmatched.value_or(UnmatchedPolicy::Model);
    plan->mask_key = choices.mask_key;
    // Set as the last step, so a capture that fails to load leaves the controller's options as
    // they were. From here on the plan is shared as const, so timing, policy and key have to be in
    // place before this line.
    choices.controller.replay = std::make_shared<const ReplayPlan>(std::move(*plan));
    return std::nullopt;
}

}  // namespace sim
