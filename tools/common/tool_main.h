// The flow every tool shares: parse the command line, answer --help, load the library, run
// each call in turn and print its outcome, and turn the outcomes into the exit status.
#pragma once

#include <string>

#include "cli/parser.h"
#include "cli/text_values.h"
#include "tools/common/dynamic_library.h"
#include "tools/common/outcome.h"
#include "tools/common/trace_session.h"

namespace cli {

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitCallFailed = 1;  // a library call reported failure
inline constexpr int kExitUsage = 2;       // the command line was refused; nothing was called
inline constexpr int kExitNoLibrary = 3;   // the library, or an export, could not be found

// Prints each outcome as it comes and decides whether the run goes on.
class Emitter {
  public:
    // trace, when given, supplies the reason of each failed call.
    Emitter(bool json, bool keep_going, TraceSession* trace = nullptr)
        : json_(json), keep_going_(keep_going), trace_(trace) {}

    // Prints the outcome, with the trace's reason when the call failed; returns false when the
    // run should stop here. Called once after each library call.
    bool emit(Outcome outcome);

    int exit_status() const { return missing_ ? kExitNoLibrary : failed_ ? kExitCallFailed : 0; }

  private:
    bool json_;
    bool keep_going_;
    TraceSession* trace_;
    bool failed_ = false;
    bool missing_ = false;
};

struct ToolHooks {
    const ToolGrammar* tool = nullptr;
    LibraryNames library;
    LibraryNames needs;  // a library it is known to need, named when it is missing
    TraceNames trace{};  // the library's trace variable and its word in the lines
    // Called once before the library is loaded (to load what it depends on); returns an error
    // message to stop, empty to go on. May be null.
    std::string (*prepare)(const Invocation& inv) = nullptr;
    // Carries out one parsed call as one or more library calls, emitting each; returns false
    // when the emitter said stop.
    bool (*run)(const Invocation& inv, const Call& call, const DynamicLibrary& library,
                Emitter& emitter) = nullptr;
};

int run_tool(const ToolHooks& hooks, int argc, char** argv);

// Looks up the export named in out.function; when the library lacks it, the outcome says so
// and stays "not called".
template <typename Function>
Function* resolve_export(const DynamicLibrary& library, Outcome& out) {
    auto* function = library.function<Function>(out.function.c_str());
    if (function == nullptr) {
        out.error = concat({echoed(library.path()), " has no export ", out.function});
    }
    return function;
}

}  // namespace cli
