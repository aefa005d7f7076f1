// Carries out the card reader tool's calls through the loaded library.
#pragma once

#include <string>

#include "tools/common/tool_main.h"

namespace tagwell_cli {

// Loads the vendor library named by --vendor, so that the card reader library uses it.
std::string prepare(const cli::Invocation& inv);

bool run(const cli::Invocation& inv, const cli::Call& call, const cli::DynamicLibrary& library,
         cli::Emitter& emitter);

}  // namespace tagwell_cli
