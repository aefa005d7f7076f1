#include "tools/bench/bench_verbs.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "cli/usage.h"
#include "reader/tagwell.h"
#include "sim/controller/program_options.h"
#include "sim/controller/program_stop.h"
#include "sim/controller/unavailable_options.h"

namespace fee_bench {

namespace {

using cli::ArgRule;

constexpr ArgRule kName = cli::text_arg("name", "the card image's file name in the directory");
constexpr ArgRule kNameOnly[] = {kName};
// The sector bound comes from the larger card: 32 sectors of 4 blocks plus 8 of 16 make 40,
// numbered 0 to 39. A 1K image has fewer sectors, which this rule cannot take into account because
// it never sees the image.
constexpr ArgRule kSetKeys[] = {kName, cli::number_arg("sector", 0, 39, "sector number"),
                                cli::hex_arg("key-a", TAGWELL_KEY_SIZE, "the new 6-byte key A"),
                                cli::hex_arg("key-b", TAGWELL_KEY_SIZE, "the new 6-byte key B")};

// An enum class does not convert to int by itself, so the rows need this cast. The number is the
// enumerator's position, for example 0 for NewCard and 6 for SetKeys; reordering the rows below
// leaves it alone, while reordering the enum changes it.
constexpr int id(Verb v) {
    return static_cast<int>(v);
}

constexpr cli::VerbRule kVerbs[] = {
    {"new-card", id(Verb::NewCard), kNameOnly, "make a card image as delivered",
     "1K unless --4k is given; the UID is --uid's four bytes (in the order block 0 holds\n"
     "them), else drawn at random. Block 0 gets the UID and its check byte, every trailer\n"
     "key A FFFFFFFFFFFF, access bytes FF 07 80 69 and key B FFFFFFFFFFFF. An existing\n"
     "file is never overwritten."},
    {"place", id(Verb::Place), kNameOnly, "put a card on the reader",
     "Writes the image's name into the directory's field file; the card it replaces, if\n"
     "any, leaves the field."},
    {"remove", id(Verb::Remove), {}, "take the card off the reader", ""},
    {"unplug",
     id(Verb::Unplug),
     {},
     "unplug the reader",
     "Hosts lose their connection and cannot open the reader until it is plugged in again;\n"
     "the reader's key store stays."},
    {"plug", id(Verb::Plug), {}, "plug the reader back in", ""},
    {"show", id(Verb::Show), kNameOnly, "show a card's sectors, blocks, keys and access conditions",
     "Every block as it is stored (keys included), and each sector's access conditions in\n"
     "words, decoded from its trailer."},
    {"set-keys", id(Verb::SetKeys), kSetKeys, "set a sector's key A and key B",
     "Writes both keys into the sector's trailer in the image; the access bytes stay."},
    {"status", id(Verb::Status), {}, "the reader, its field and its key store", ""},
    {"serve", id(Verb::Serve), {}, "run the bench with a console in the browser", ""},
};

constexpr cli::OptionRule kOwnOptions[] = {
    {"dir", cli::text_arg("path", "the bench directory"), true, ""},
    {"4k", cli::text_arg("", "new-card: a 4K card (32 sectors of 4 blocks, then 8 of 16)"), false,
     "", true},
    {"uid", cli::hex_arg("hex", TAGWELL_SERIAL_SIZE, "new-card: the card's 4-byte UID"), false, ""},
    {"port", cli::number_arg("n", 0, 65535, "serve: the console's port; 0 picks a free one"), false,
     "7480"},
    {"listen", cli::text_arg("address", "serve: the console's address"), false, "127.0.0.1"},
    {"allow-host",
     cli::text_arg("names", "serve: more host names the console answers to, by commas"), false, ""},
    {"token", cli::text_arg("file", "serve: the console asks for the token in this file"), false,
     ""},
};

// The simulator's options serve hands on, by the simulator's name and the bench's: its --listen
// is the console's here.
struct Passed {
    std::string_view simulator;
    std::string_view bench;
};

constexpr Passed kPassed[] = {
    {"link", "link"},
    {"device", "device"},
    {"listen", "controller-listen"},
    {"pace", "pace"},
    {"state", "state"},
    {"records", "records"},
    {"log", "log"},
    {"replay", "replay"},
    {"replay-timing", "replay-timing"},
    {"unmatched", "unmatched"},
    {"mask-key", "mask-key"},
};

const sim::ProgramOption& simulator_row(const Passed& passed) {
    return *sim::find_program_option(passed.simulator);
}

// The bench's rows, then the simulator's under the bench's names, their help marked for serve.
const std::vector<cli::OptionRule>& options() {
    static const std::vector<std::string> helps = [] {
        std::vector<std::string> all;
        for (const Passed& passed : kPassed) {
            all.push_back(cli::concat({"serve: ", simulator_row(passed).rule.value.help}));
        }
        return all;
    }();
    static const std::vector<cli::OptionRule> all = [] {
        std::vector<cli::OptionRule> rows(std::begin(kOwnOptions), std::end(kOwnOptions));
        for (std::size_t i = 0; i < std::size(kPassed); ++i) {
            cli::OptionRule row = simulator_row(kPassed[i]).rule;
            row.name = kPassed[i].bench;
            row.value.help = helps[i];
            rows.push_back(row);
        }
        return rows;
    }();
    return all;
}

constexpr std::string_view kAbout =
    "fee-bench: manages a bench directory, the simulated reader's cards, field, plug and key\n"
    "store shared by every host that loads the simulated reader with SIMREADER_DIR set.";

// Where serve puts the controller depends on what this system has: Windows has no
// pseudo-terminal and serves no serial device, so there the controller listens on TCP only.
bool has_pseudo_terminals() {
    return !sim::option_unavailable("--pty");
}

// Under the simulator's name, where the option is the simulator's.
bool option_works_here(const cli::OptionRule& option) {
    std::string_view name = option.name;
    for (const Passed& passed : kPassed) {
        name = passed.bench == option.name ? passed.simulator : name;
    }
    return !sim::option_unavailable(cli::concat({"--", name}));
}

constexpr std::string_view kServeWhat =
    "\n(tcp://HOST:PORT or rfc2217://HOST:PORT, port 0 for a free one; a host maps a COM\n"
    "port to it with VENTRIX_PORTS), this bench directory, and a console at\n"
    "http://127.0.0.1:PORT/ with the JSON API behind it (docs/bench-api.md). The address\n"
    "is printed at start; it serves until ";
constexpr std::string_view kServeDoor =
    ".\nThe console changes device state and has no login: it listens on\n"
    "loopback unless --listen says otherwise, and answers only requests that name it in\n"
    "their Host (its address, localhost, 127.0.0.1, [::1] or an --allow-host name). Beyond\n"
    "loopback it asks for a token: --token's, or one it makes and prints; the address\n"
    "it prints then carries a code that lets one browser in, once, and keeps the token\n"
    "in a cookie; other clients send \"Authorization: Bearer TOKEN\".";

std::string serve_details() {
    const std::string_view line = has_pseudo_terminals()
                                      ? "on a pseudo-terminal (linked at --link), on\n--device or "
                                        "listening on --controller-listen"
                                      : "listening on --controller-listen, which\nserve needs here";
    return cli::concat({"One process: the controller simulator ", line, kServeWhat,
                        sim::stop_words(), kServeDoor});
}

}  // namespace

const cli::ToolGrammar& tool_grammar() {
    static const std::string serve = serve_details();
    static const auto verbs = [] {
        std::array<cli::VerbRule, std::size(kVerbs)> all{};
        std::copy(std::begin(kVerbs), std::end(kVerbs), all.begin());
        for (cli::VerbRule& verb : all) {
            if (verb.id == id(Verb::Serve)) {
                verb.details = serve;
            }
        }
        return all;
    }();
    static const cli::ToolGrammar tool{"fee-bench", kAbout, options(), verbs};
    return tool;
}

std::optional<std::string> take_controller_options(const cli::Invocation& inv,
                                                   sim::ProgramChoices& choices) {
    for (const Passed& passed : kPassed) {
        const auto it = inv.options.find(passed.bench);
        if (it == inv.options.end()) {
            continue;
        }
        const std::string given = cli::concat({"--", passed.bench});
        if (auto why = sim::apply_option(simulator_row(passed), given, it->second.text, choices)) {
            return why;
        }
    }
    return std::nullopt;
}

std::string help_text() {
    std::string text =
        cli::concat({kAbout, "\n\nUsage: fee-bench --dir DIR [--json] VERB ARGS...\n",
                     "       fee-bench --dir DIR [--json] session VERB ARGS... [VERB ARGS...]...\n",
                     "       fee-bench VERB --help | fee-bench help VERB | fee-bench --version\n",
                     "\nOptions:\n"});
    for (const cli::OptionRule& option : options()) {
        if (option_works_here(option)) {
            text.append(cli::option_line(option));
        }
    }
    text.append("  --json                      one JSON object per verb on standard output\n");
    text.append("  --version                   the version of this program\n");
    text.append("  --help                      this text; with a verb, that verb's help\n");
    text.append("\nVerbs:\n");
    for (const cli::VerbRule& verb : kVerbs) {
        std::string line = cli::concat({"  ", cli::usage_line(verb)});
        line.resize(std::max<std::size_t>(40, line.size() + 1), ' ');
        text.append(cli::concat({line, verb.summary, "\n"}));
    }
    text.append(
        "\nExit status: 0 when every verb succeeded, 1 when one failed, 2 for a command line\n"
        "that was refused (nothing was done).\n");
    return text;
}

}  // namespace fee_bench
