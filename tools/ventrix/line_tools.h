// The verbs of ventrix-cli that load no library: `decode` and `monitor`. They have command
// lines of their own and are dispatched before the library verbs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ventrix_cli {

// The exit status when the command line names decode or monitor (the first word after any
// --json); nullopt for every other command line.
std::optional<int> run_line_tool(const std::vector<std::string>& args);

// Lines for the tool's --help that list the two verbs.
const char* line_tools_help();

}  // namespace ventrix_cli
