// Reads the text that `decode` takes, line by line, into bytes with a direction. A line is one of
//   [<time>] req 96 34 ... / rep ... / bad ... / note ... the simulator's frame log
//   <time> <pid> ventrix send 96 34 ...                    a library trace (receive lines too)
//   > 96 34 55 22 ...   < 96 34 ...   96 34 ...             a capture: hex bytes, > host to
//                                                          controller, < back; # starts a comment
//   0.002000 > 96 34 ...   0.003000 = reply ...            a capture file (docs/capture.md)
// Pure: no files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/text_fields.h"
#include "decoder/frame_decoder.h"

namespace ventrix_cli {

struct InputPiece {
    decoder::FrameDirection direction = decoder::FrameDirection::Request;
    decoder::DecodedBytes bytes;
};

struct InputLine {
    std::vector<InputPiece> pieces;  // empty for a line that carries no bytes
    // A trace or log line's time (microseconds since 1970, UTC as written); a trace's process.
    std::optional<std::int64_t> time_us;
    std::string source;  // the trace's pid; empty otherwise
    // The line ends what arrives in its direction: a trace's receive line is one whole read.
    bool ends_reply = false;
    std::string error;  // why the line could not be read; empty when it could
};

class InputReader {
  public:
    InputLine read(std::string_view line);

  private:
    // A capture's direction carries over from one line to the next.
    decoder::FrameDirection capture_direction_ = decoder::FrameDirection::Request;
};

// "2026-12-23T19:10:00.123" as microseconds since 1970; nullopt when it is not such a time.
using capture::text::parse_trace_time;

}  // namespace ventrix_cli
