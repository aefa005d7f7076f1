// fee-bench's command line: its options and its verbs. Pure.
#pragma once

#include "cli/parser.h"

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

}  // namespace fee_bench
