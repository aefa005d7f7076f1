// fee-bench's command line: its options and its verbs. Pure.
#pragma once

#include <optional>
#include <string>

#include "cli/parser.h"
#include "sim/controller/program_options.h"

namespace fee_bench {

enum class Verb {
    NewCard,
    Place,
    Remove,
    Unplug,
    Plug,
    Show,
    SetKeys,
    Status,
    Serve,
};

const cli::ToolGrammar& tool_grammar();

// fee-bench --help: made from the same tables the parser reads.
std::string help_text();

// The simulator's options serve was given, applied as the simulator applies them; the first
// refusal.
std::optional<std::string> take_controller_options(const cli::Invocation& inv,
                                                   sim::ProgramChoices& choices);

}  // namespace fee_bench
