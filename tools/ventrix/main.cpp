// ventrix-cli: the controller library's exports from the command line.
#include "tools/common/tool_main.h"
#include "tools/ventrix/ventrix_runner.h"
#include "tools/ventrix/ventrix_verbs.h"

int main(int argc, char** argv) {
    const cli::ToolHooks hooks{
        .tool = &ventrix_cli::tool_spec(),
        .library = {.windows = "Ventrix.dll", .posix = "libventrix.so"},
        .needs = {},
        .trace = {.variable = "VENTRIX_TRACE", .library = "ventrix"},
        .prepare = nullptr,
        .run = ventrix_cli::run,
    };
    return cli::run_tool(hooks, argc, argv);
}
