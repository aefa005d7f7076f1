// Help texts, made from the same tables the parser reads.
#pragma once

#include <string>

#include "cli/grammar.h"

namespace cli {

// "record <index>", "add-list [<entry>...]", "sim-insert <uid> [1k|4k]".
std::string usage_line(const VerbRule& verb);

// One option's help line: "  --port <n>    the COM port number (1 to 255), required".
std::string option_line(const OptionRule& option);

// `tool --help`: what the tool does, its options and its verbs.
std::string tool_help(const ToolGrammar& tool);

// `tool VERB --help`: the verb's usage, arguments and details.
std::string verb_help(const ToolGrammar& tool, const VerbRule& verb);

}  // namespace cli
