#include "tools/common/tool_main.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "cli/text_values.h"
#include "cli/usage.h"
#include "project_version.h"
#include "tools/common/library_messages.h"
#include "tools/common/library_version.h"
#include "tools/common/report.h"

namespace cli {

namespace {

// Flushed each time, so that reports and complaints keep their order when both streams go to the
// same place, and nothing printed is lost if a later library call ends the process.
void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void complain(const ToolHooks& hooks, std::string_view message) {
    print(stderr, concat({hooks.tool->program, ": ", message, "\n"}));
}

// A path given by the user wins and is not checked here. concat adds no separators, so the
// directory parts must bring their own.
std::string library_path(const ToolHooks& hooks, const Invocation& inv) {
    if (!inv.library.empty()) {
        return inv.library;
    }
    std::string beside = concat({program_directory(), native_name(hooks.library)});
#ifdef FEE_INSTALLED_LIBDIR
    // An installed tool (bin/) finds its library in the install's library folder.
    std::string installed =
        concat({program_directory(), FEE_INSTALLED_LIBDIR, native_name(hooks.library)});
    std::error_code ignored;
    // The installed copy is used only when none lies beside the program. An error while looking
    // counts as not found, and if neither exists the path beside the program is the one tried.
    if (!std::filesystem::exists(beside, ignored) && std::filesystem::exists(installed, ignored)) {
        return installed;
    }
#endif
    return beside;
}

// Loads what the calls need; returns the error message, empty on success.
std::string load(const ToolHooks& hooks, const Invocation& inv, DynamicLibrary& library) {
    // Runs before the library is opened, and its error prevents the opening.
    if (hooks.prepare != nullptr) {
        if (auto error = hooks.prepare(inv); !error.empty()) {
            return error;
        }
    }
    std::string error;
    const DynamicLibrary::Context context{hooks.tool->program, native_name(hooks.needs)};
    library = DynamicLibrary::open(library_path(hooks, inv), false, context, error);
    if (library.loaded() && !inv.message_box) {
        print_library_messages(library);
    }
    return error;
}

// The tool's version, then the library it loads and, when one is loaded, the library that one
// needs: each with the file it came from and the version that file declares.
int print_version(const ToolHooks& hooks, const Invocation& inv) {
    print(stdout, concat({hooks.tool->program, " ", FEE_PROJECT_VERSION, "\n"}));
    DynamicLibrary library;
    if (auto error = load(hooks, inv, library); !error.empty()) {
        complain(hooks, error);
        return kExitNoLibrary;
    }
    print(stdout, library_version_line(native_name(hooks.library), describe_loaded(library, true)));
    // This library is only looked up, not loaded, and no line is printed if it is not in the
    // process.
    if (!hooks.needs.windows.empty()) {
        const std::string name(native_name(hooks.needs));
        const DynamicLibrary needed = DynamicLibrary::already_loaded(name);
        if (needed.loaded()) {
            print(stdout, library_version_line(name, describe_loaded(needed, false)));
        }
    }
    return kExitSuccess;
}

}  // namespace

bool Emitter::emit(Outcome outcome) {
    // Each outcome uses the trace once, either to explain a failed call or to skip, so that lines
    // of a call that succeeded are not left for the next failure.
    if (trace_ != nullptr) {
        if (outcome.called && !outcome.ok) {
            outcome.reason = trace_->reason_since_last();
        } else {
            trace_->skip();
        }
    }
    print(stdout, json_ ? json_report(outcome) : human_report(outcome));
    // A call that could not be made stops the run even with keep_going_, which covers only calls
    // that were made and failed.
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
    // Needs argc to be at least 1, as the first entry is the program's name. The views point into
    // argv.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParseResult parsed = parse(*hooks.tool, args);
    if (!parsed.invocation) {
        complain(hooks, parsed.error);
        return kExitUsage;
    }
    const Invocation& inv = *parsed.invocation;
    // Version is tested before help, so it wins when both are given.
    if (inv.version) {
        return print_version(hooks, inv);
    }
    if (inv.help) {
        print(stdout, inv.help_verb != nullptr ? verb_help(*hooks.tool, *inv.help_verb)
                                               : tool_help(*hooks.tool));
        return kExitSuccess;
    }
    const bool uses_library = std::any_of(inv.calls.begin(), inv.calls.end(),
                                          [](const Call& call) { return call.verb->library; });
    // Locals are destroyed in reverse order, so the trace outlives both the library and the
    // emitter that points to it. It stays empty when no call needs the library, and the emitter
    // then gets nullptr.
    std::optional<TraceSession> trace;
    DynamicLibrary library;
    if (uses_library) {
        if (auto error = load(hooks, inv, library); !error.empty()) {
            complain(hooks, error);
            return kExitNoLibrary;
        }
        // The trace is read only after a call; turned on here, it sees every call.
        trace.emplace(hooks.trace);
    }
    Emitter emitter(inv.json, inv.keep_going, trace ? &*trace : nullptr);
    for (const Call& call : inv.calls) {
        if (!hooks.run(inv, call, library, emitter)) {
            break;
        }
    }
    return emitter.exit_status();
}

}  // namespace cli
