// tagwell-cli: the card reader library's exports from the command line.
#include "tools/common/tool_main.h"
#include "tools/tagwell/tagwell_runner.h"
#include "tools/tagwell/tagwell_verbs.h"

// Gathers the tool's grammar, library file names, required vendor names, trace settings and its
// prepare and run functions into one hooks table, then returns what cli::run_tool makes of the
// command line.
int main(int argc, char** argv) {
    const cli::ToolHooks hooks{
        .tool = &tagwell_cli::tool_grammar(),
        .library = {.windows = "Tagwell.dll", .posix = "libtagwell.so"},
        .needs = tagwell_cli::kVendorNames,
        .trace = {.variable = "TAGWELL_TRACE",
                  .library = "tagwell",
                  .facts = tagwell_cli::reason_facts},
        .prepare = tagwell_cli::prepare,
        .run = tagwell_cli::run,
    };
    return cli::run_tool(hooks, argc, argv);
}
