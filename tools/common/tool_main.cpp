#include "tools/common/tool_main.h"

#include <cstdio>

#include "tools/common/report.h"
#include "tools/common/text_values.h"
#include "tools/common/usage.h"

namespace cli {

namespace {

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void complain(const ToolHooks& hooks, std::string_view message) {
    print(stderr, concat({hooks.tool->program, ": ", message, "\n"}));
}

std::string library_path(const ToolHooks& hooks, const Invocation& inv) {
    if (!inv.library.empty()) {
        return inv.library;
    }
    return concat({program_directory(), native_name(hooks.library)});
}

}  // namespace

bool Emitter::emit(const Outcome& outcome) {
    print(stdout, json_ ? json_report(outcome) : human_report(outcome));
    if (!outcome.called) {
        missing_ = true;
        return false;
    }
    if (!outcome.ok) {
        failed_ = true;
        return keep_going_;
    }
    return true;
}

int run_tool(const ToolHooks& hooks, int argc, char** argv) {
    prepare_console();
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParseResult parsed = parse(*hooks.tool, args);
    if (!parsed.invocation) {
        complain(hooks, parsed.error);
        return kExitUsage;
    }
    const Invocation& inv = *parsed.invocation;
    if (inv.help) {
        print(stdout, inv.help_verb != nullptr ? verb_help(*hooks.tool, *inv.help_verb)
                                               : tool_help(*hooks.tool));
        return kExitSuccess;
    }
    if (hooks.prepare != nullptr) {
        if (auto error = hooks.prepare(inv); !error.empty()) {
            complain(hooks, error);
            return kExitNoLibrary;
        }
    }
    std::string error;
    const DynamicLibrary library = DynamicLibrary::open(library_path(hooks, inv), false, error);
    if (!library.loaded()) {
        complain(hooks, error);
        return kExitNoLibrary;
    }
    Emitter emitter(inv.json, inv.keep_going);
    for (const Call& call : inv.calls) {
        if (!hooks.run(inv, call, library, emitter)) {
            break;
        }
    }
    return emitter.exit_status();
}

}  // namespace cli
