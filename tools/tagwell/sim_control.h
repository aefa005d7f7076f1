// The simulated reader's control calls, found by name in the vendor library that the card
// reader library has loaded. The reader maker's library has no such names, and the outcome
// says so.
#pragma once

#include <string>

#include "cli/parser.h"
#include "tools/common/dynamic_library.h"
#include "tools/common/outcome.h"
#include "tools/tagwell/tagwell_verbs.h"

namespace tagwell_cli {

// vendor: the vendor library whose control calls the verb uses.
cli::Outcome run_simulator_verb(Verb verb, const cli::Call& call,
                                const cli::DynamicLibrary& vendor);

}  // namespace tagwell_cli
