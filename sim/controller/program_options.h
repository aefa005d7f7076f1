// ventrix-sim's command line on the tools' grammar: one row an option, holding its rule, what it
// does with its value and its block of the help. fee-bench serve takes some rows as they are.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "capture/card_mask.h"
#include "cli/parser.h"
#include "sim/controller/controller_server.h"
#include "sim/controller/replay.h"

namespace sim {

// What the command line asks for, before anything is opened.
struct ProgramChoices {
    bool pty = false;
    std::string link;
    std::string replay;  // the capture to replay
    std::optional<ReplayTiming> replay_timing;
    std::optional<capture::MaskKey> mask_key;
    std::optional<UnmatchedPolicy> unmatched;
    ServeOptions controller;
};

// What an option does with its value (empty for a flag); the refusal's words when the value is
// refused. given is the option as the command line named it: "--listen", or the name a program
// that takes the row gives it.
using OptionSetter = std::optional<std::string> (*)(ProgramChoices&, std::string_view given,
                                                    std::string_view value);

struct ProgramOption {
    cli::OptionRule rule;  // its name, its value and one line of help
    OptionSetter set;
    std::string_view help;  // its block of ventrix-sim --help
};

// Every option, in the order the help lists them.
std::span<const ProgramOption> program_options();
const ProgramOption* find_program_option(std::string_view name);

// The rows' rules as a grammar of options alone.
const cli::ToolGrammar& program_grammar();

// Applies an option given under the name given: refused when this system cannot serve it, when
// its value is too long, or when its setter refuses the value.
std::optional<std::string> apply_option(const ProgramOption& option, std::string_view given,
                                        std::string_view value, ProgramChoices& choices);
// Applies every option the invocation holds, in the table's order; the first refusal.
std::optional<std::string> apply_options(const cli::Invocation& inv, ProgramChoices& choices);

// A refusal when the replay's options are given without a capture to replay.
std::optional<std::string> replay_options_alone(const ProgramChoices& choices);
// Reads the capture whole into the controller's options; the refusal with its line and reason.
std::optional<std::string> load_replay(ProgramChoices& choices);

// An argument as a message may show it back: escaped and cut.
std::string shown(std::string_view text);

}  // namespace sim
