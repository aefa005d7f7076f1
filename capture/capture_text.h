// A capture as text and back (docs/capture.md). Pure: the caller reads and writes the files
// (capture_file.h). The reader takes a capture file or a VENTRIX_TRACE file and refuses the
// whole input, with the line and the reason, at the first thing it cannot take: nothing is
// half-read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/capture.h"

namespace capture {

struct ReadOutcome {
    Capture capture;       // valid when ok()
    std::size_t line = 0;  // the line refused, from 1; 0 when the input as a whole is
    std::string refused;   // why; empty when the input was read
    bool ok() const { return refused.empty(); }
};

// A capture file, or a trace (told apart by the first line).
ReadOutcome read_capture(std::string_view text);

// The first lines of a capture file: the version line, a comment (when not empty) and the line
// settings, each ending in a newline.
std::string format_head(const LineSettings& line, std::string_view comment = {});
// One record as its line, ending in a newline.
std::string format_record(const Record& record);
// The whole capture, as read_capture reads it back.
std::string format_capture(const Capture& capture, std::string_view comment = {});

// Seconds with six decimals: 2004000 -> "2.004000".
std::string format_time(std::int64_t time_us);
// "9600 8N1"
std::string format_line_settings(const LineSettings& line);

}  // namespace capture
