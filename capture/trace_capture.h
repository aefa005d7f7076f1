// A VENTRIX_TRACE file read as a capture seen from the host's side (docs/capture.md): each
// send a ">" run, each receive's bytes a "<" run followed by a read-ended note, the call,
// open, verdict and result events as notes; times from the trace's first line. Lines of the
// card reader library are skipped. Pure; read_capture calls it.
#pragma once

#include <string_view>

#include "capture/capture_text.h"
#include "capture/text_lines.h"

namespace capture {

// Reads the rest of a trace whose first line, already taken from lines, is first.
ReadOutcome read_trace(text::Lines& lines, std::string_view first);

}  // namespace capture
