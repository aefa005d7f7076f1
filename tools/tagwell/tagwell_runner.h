// Carries out the card reader tool's calls through the loaded library.
#pragma once

#include <string>

#include "tools/common/tool_main.h"

namespace tagwell_cli {

// The reader maker's library, which the card reader library needs.
inline constexpr cli::LibraryNames kVendorNames{.windows = "mwrf32.dll", .posix = "libmwrf32.so"};

// Loads the vendor library named by --vendor, so that the card reader library uses it.
std::string prepare(const cli::Invocation& inv);

// Whether the simulated reader answers: then a failed call's statuses can be read.
cli::ReaderFacts reason_facts();

bool run(const cli::Invocation& inv, const cli::Call& call, const cli::DynamicLibrary& library,
         cli::Emitter& emitter);

}  // namespace tagwell_cli
