// `ventrix-cli decode`: hex frames from a simulator log, a trace or a capture, decoded one per
// line. Works on streams, so it is the same on every target and testable without files.
#pragma once

#include <istream>
#include <ostream>

namespace ventrix_cli {

// Decodes everything in `in` to `out` (one line per frame, noise or cut frame; JSON objects
// with json) and reports unreadable lines on `err`. Returns 0, or 1 when a line was unreadable.
int run_decode(std::istream& in, std::ostream& out, std::ostream& err, bool json);

}  // namespace ventrix_cli
