// ventrix-cli: the controller library's exports from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/tool_main.h"
#include "tools/ventrix/line_tools.h"
#include "tools/ventrix/ventrix_runner.h"
#include "tools/ventrix/ventrix_verbs.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Runs before the library hooks are set up, so decode and monitor work without the library.
    // The test is whether there is a status at all: 0 also ends the program here.
    if (const auto status = ventrix_cli::run_line_tool(args)) {
        return *status;
    }
    const cli::ToolHooks hooks{
        .tool = &ventrix_cli::tool_grammar(),
        .library = {.windows = "Ventrix.dll", .posix = "libventrix.so"},
        .needs = {},
        .trace = {.variable = "VENTRIX_TRACE", .library = "ventrix"},
        .prepare = nullptr,
        .run = ventrix_cli::run,
    };
    const int status = cli::run_tool(hooks, argc, argv);
    // Only for a bare request for help; "help VERB" has two words and gets no extra lines.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
        std::fputs(ventrix_cli::line_tools_help(), stdout);
    }
    return status;
}
