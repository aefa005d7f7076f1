// A capture: what was seen on a controller line, as the line tools and the simulator's replay
// share it. Written and read as text by capture_text.h (the format: docs/capture.md); a
// VENTRIX_TRACE file reads as one too, seen from the host's side.
//
//   Capture::line        the line settings (9600 8N1 unless the capture says otherwise)
//   Capture::from_trace  true when the capture was read from a library trace
//   Capture::records     every record, in the order of the file (and so of time):
//     Record::time_us    microseconds from the start of the capture, never decreasing
//     Record::kind       Bytes: a run of bytes seen on the line; Note: a conclusion
//     Record::direction  Bytes: ToController (">", the host sent them) or ToHost ("<", they came
//                        back)
//     Record::bytes      Bytes: the run as it was seen (one read's worth): a whole frame, part of
//                        one, noise or a late reply; 1 to kMaxRunBytes bytes
//     Record::note       Note: what the tool that wrote the capture concluded, or a trace's
//                        event; `word` is its first word ("reply", "no-reply", "call",
//                        "verdict", "result", "read-ended", ...), `text` the rest of the line.
//                        Bytes are the truth; a replay takes no notice of notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/frame.h"

namespace capture {

// The first line of every capture file.
inline constexpr std::string_view kVersionLine = "ventrix-capture 1";

// What a reader accepts; anything beyond is refused whole.
inline constexpr std::size_t kMaxLineBytes = 4096;
inline constexpr std::size_t kMaxRunBytes = ventrix::kRequestBufferSize;  // the longest frame
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

enum class Direction : std::uint8_t {
    ToController,  // ">": the host sent these bytes
    ToHost,        // "<": they came back from the controller
};

struct LineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t data_bits = 8;  // 5 to 8
    char parity = 'N';           // N, E or O
    std::uint8_t stop_bits = 1;  // 1 or 2
};

enum class RecordKind : std::uint8_t { Bytes, Note };

struct Note {
    std::string word;  // lower case letters, digits and '-'
    std::string text;  // the rest of the line, printable; may be empty
};

struct Record {
    std::int64_t time_us = 0;
    RecordKind kind = RecordKind::Bytes;
    Direction direction = Direction::ToController;
    std::vector<std::uint8_t> bytes;
    Note note;
};

struct Capture {
    LineSettings line;
    bool from_trace = false;
    std::vector<Record> records;
};

// Record makers, for writers and tests.
inline Record bytes_record(std::int64_t time_us, Direction direction,
                           std::vector<std::uint8_t> bytes) {
    return {time_us, RecordKind::Bytes, direction, std::move(bytes), {}};
}
inline Record note_record(std::int64_t time_us, std::string word, std::string text = {}) {
    return {
        time_us, RecordKind::Note, Direction::ToController, {}, {std::move(word), std::move(text)}};
}

}  // namespace capture
