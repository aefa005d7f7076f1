// fee-bench: manages a bench directory (the simulated reader's cards, field, plug and key
// store) from outside the hosts that use it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/usage.h"
#include "project_version.h"
#include "sim/bench/bench_dir.h"
#include "tools/bench/bench_commands.h"
#include "tools/bench/bench_verbs.h"
#include "tools/common/tool_main.h"

#include "tools/bench/console/serve_command.h"

namespace {

// Writes by length, so a zero byte would not cut the text short, and flushes at once, so that
// output and errors sent to the same place keep their order.
void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int refuse(const std::string& message) {
    print(stderr, cli::concat({"fee-bench: ", message, "\n"}));
    return cli::kExitUsage;
}

// "a,b,c" as its names; empty pieces are left out.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    // For "a,,b" the comma is found at 1 and gives "a", then at 2 with from also 2, which gives
    // nothing, then the end of the text stands in for a comma and gives "b".
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        if (comma > from) {
            names.push_back(text.substr(from, comma - from));
        }
        from = comma + 1;
    }
    return names;
}

bool is_serve(const cli::Call& call) {
    return call.verb->id == static_cast<int>(fee_bench::Verb::Serve);
}

// serve runs until stopped and takes the directory's lock only for each change it makes.
int serve(const cli::Invocation& inv) {
    const auto text = [&inv](const char* name) {
        const auto it = inv.options.find(name);
        return it == inv.options.end() ? std::string() : it->second.text;
    };
    fee_bench::console::ServeOptions options;
    if (const auto why = fee_bench::take_controller_options(inv, options.controller)) {
        return refuse(*why);
    }
    options.dir = text("dir");
    options.listen = text("listen");
    options.token_file = text("token");
    options.allow_hosts = split_names(text("allow-host"));
    options.port = static_cast<int>(inv.options.at("port").number);
    return fee_bench::console::serve_bench(options);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const cli::ParseResult parsed = cli::parse(fee_bench::tool_grammar(), args);
    // No invocation means the arguments were refused, and error then holds the reason.
    if (!parsed.invocation) {
        return refuse(parsed.error);
    }
    const cli::Invocation& inv = *parsed.invocation;
    // Answered before anything reads the options, which --version and --help leave unset.
    if (inv.version) {
        print(stdout, "fee-bench " FEE_PROJECT_VERSION "\n");
        return cli::kExitSuccess;
    }
    if (inv.help) {
        print(stdout, inv.help_verb != nullptr
                          ? cli::verb_help(fee_bench::tool_grammar(), *inv.help_verb)
                          : fee_bench::help_text());
        return cli::kExitSuccess;
    }
    // The shared parser accepts these two for any tool, so they have to be turned away here.
    if (!inv.library.empty() || inv.keep_going) {
        return refuse("--lib and --keep-going do not apply to fee-bench (see --help)");
    }
    // at() throws without a "dir" entry. parse() reports a missing required option only when one
    // of the verbs called has library set.
    const simbench::BenchDir dir(inv.options.at("dir").text);
    if (!dir.exists()) {
        print(stderr,
              cli::concat({"fee-bench: ", cli::quoted(dir.path()), " is not a directory\n"}));
        return cli::kExitCallFailed;
    }
    // Looks through all the calls, so that serve within a session is refused before any verb
    // beside it has run.
    if (std::any_of(inv.calls.begin(), inv.calls.end(), is_serve)) {
        if (inv.calls.size() > 1 || inv.json) {
            return refuse("serve runs alone, without --json");
        }
        return serve(inv);
    }
    // The lock is taken anew for each call and let go at the end of the turn, so other processes
    // can get in between two verbs of a session. Verbs already done are not undone when a later
    // one fails.
    for (const cli::Call& call : inv.calls) {
        const simbench::BenchDir::Lock lock(dir);
        if (!lock.held()) {
            print(stderr, cli::concat({"fee-bench: could not lock the bench directory ",
                                       cli::quoted(dir.path()), "\n"}));
            return cli::kExitCallFailed;
        }
        const fee_bench::Report report = fee_bench::run_verb(dir, inv, call);
        // With --json a failed verb's report also goes to stdout, and only the exit code sets it
        // apart; the plain text of a failure goes to stderr.
        if (inv.json) {
            print(stdout, report.json + "\n");
        } else {
            print(report.ok ? stdout : stderr,
                  report.ok ? report.human : cli::concat({"fee-bench: ", report.human}));
        }
        if (!report.ok) {
            return cli::kExitCallFailed;
        }
    }
    return cli::kExitSuccess;
}
