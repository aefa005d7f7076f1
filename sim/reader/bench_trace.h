// What the simulated reader alone knows of a failed call, in the card reader library's trace
// (TAGWELL_TRACE, see platform/trace.h) under its own word, "simreader":
//
//   2026-12-24T10:00:00.123 4242 simreader bench the bench directory '/x' does not exist
//   (SIMREADER_DIR)
//
// Nothing is written while the variable is unset or empty.
#pragma once

#include <string>

namespace simreader {

// The bench directory could not be used for a call: it is missing, or cannot be locked.
void trace_bench_failure(const std::string& dir);

}  // namespace simreader
