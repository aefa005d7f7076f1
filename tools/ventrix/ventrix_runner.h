// Carries out the controller tool's calls through the loaded library.
#pragma once

#include "tools/common/tool_main.h"

namespace ventrix_cli {

bool run(const cli::Invocation& inv, const cli::Call& call, const cli::DynamicLibrary& library,
         cli::Emitter& emitter);

}  // namespace ventrix_cli
