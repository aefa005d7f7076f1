// fee-bench with its one verb for now: serve.
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/bench/console/serve_command.h"

// The program's own name is skipped, and the words after "serve" go on to the command, whose
// result becomes the exit code.
int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "serve") {
        std::fputs("usage: fee-bench serve --dir DIR [options]\n", stderr);
        return 2;
    }
    return bench::serve_command(std::span(args).subspan(1));
}
