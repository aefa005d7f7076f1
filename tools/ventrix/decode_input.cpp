#include "tools/ventrix/decode_input.h"

#include <algorithm>
#include <array>

#include "capture/text_fields.h"
#include "cli/text_values.h"

namespace ventrix_cli {
namespace {

using decoder::FrameDirection;

// Takes the next word (a run of anything but spaces and tabs) off the front of text; empty
// when none is left. Words are taken one at a time, never listed: a line of many megabytes
// costs no more than its bytes.
std::string_view take_word(std::string_view& text) {
    const std::size_t start = std::min(text.find_first_not_of(" \t"), text.size());
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    const std::string_view word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

// The first few words of a line, and what follows each.
struct LineHead {
    static constexpr std::size_t kWords = 4;
    std::array<std::string_view, kWords> word;
    std::array<std::string_view, kWords> after;
    std::size_t count = 0;

    explicit LineHead(std::string_view text) {
        while (count < kWords) {
            const std::string_view w = take_word(text);
            if (w.empty()) {
                break;
            }
            word.at(count) = w;
            after.at(count) = text;
            ++count;
        }
    }
};

// Appends the bytes of "96", "963455" or "0x96"; false for anything else.
bool append_hex(std::string_view word, decoder::DecodedBytes& out) {
    // Asks for more than two characters, so a bare "0x" keeps its prefix and is not mistaken for
    // an empty number.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
    }
    // Bytes need two digits each: "9634" passes, "963" does not.
    if (word.empty() || word.size() % 2 != 0) {
        return false;
    }
    const cli::BytesOrError bytes = cli::parse_hex(word, word.size() / 2);
    if (!bytes.error.empty()) {
        return false;
    }
    // Reached only when the whole word was readable, so a refused word adds nothing to out.
    out.insert(out.end(), bytes.value.begin(), bytes.value.end());
    return true;
}

std::string not_hex(std::string_view word) {
    std::string text = "\"";
    text += word;
    text += "\" is not hex bytes";
    return text;
}

// The words of text as one piece of bytes.
InputLine hex_line(std::string_view text, FrameDirection direction) {
    InputLine line;
    InputPiece piece{direction, {}};
    for (std::string_view w = take_word(text); !w.empty(); w = take_word(text)) {
        if (!append_hex(w, piece.bytes)) {
            line.error = not_hex(w);
            return line;
        }
    }
    line.pieces.push_back(std::move(piece));
    return line;
}

// "... receive 3 of 22 bytes: 96 34 55": the bytes after the colon, if any.
InputLine receive_line(std::string_view text) {
    const std::size_t colon = text.find(':', text.find("receive"));
    InputLine line;
    if (colon == std::string_view::npos) {
        line.pieces.push_back({FrameDirection::Reply, {}});
    } else {
        line = hex_line(text.substr(colon + 1), FrameDirection::Reply);
    }
    line.ends_reply = true;
    return line;
}

// "req 96 34 ..." from word first: a line of the simulator's log, or nothing.
std::optional<InputLine> log_line(const LineHead& head, std::size_t first) {
    if (first >= head.count) {
        return std::nullopt;
    }
    const std::string_view tag = head.word.at(first);
    if (tag == "req" || tag == "bad") {
        return hex_line(head.after.at(first), FrameDirection::Request);
    }
    if (tag == "rep") {
        return hex_line(head.after.at(first), FrameDirection::Reply);
    }
    if (tag == "note") {
        return InputLine{};
    }
    return std::nullopt;
}

// A line of a capture file (docs/capture.md): its version line, line settings and notes carry
// no bytes; a run has its time, seconds from the capture's start.
std::optional<InputLine> capture_file_line(const LineHead& head) {
    const std::string_view first = head.word[0];
    if (first == "ventrix-capture" || first == "line") {
        return InputLine{};
    }
    const auto seconds = capture::text::parse_seconds(first);
    const std::string_view mark = head.count > 1 ? head.word[1] : "";
    if (!seconds || (mark != ">" && mark != "<" && mark != "=")) {
        return std::nullopt;
    }
    InputLine line;
    if (mark != "=") {
        line =
            hex_line(head.after[1], mark == ">" ? FrameDirection::Request : FrameDirection::Reply);
    }
    line.time_us = *seconds;
    return line;
}

InputLine trace_line(std::string_view text, const LineHead& head, std::int64_t time_us) {
    InputLine line;
    if (head.count >= 4 && head.word[2] == "ventrix") {
        if (head.word[3] == "send") {
            line = hex_line(head.after[3], FrameDirection::Request);
        } else if (head.word[3] == "receive") {
            line = receive_line(text);
        }
    }
    line.time_us = time_us;
    line.source = std::string(head.count > 1 ? head.word[1] : "");
    return line;
}

}  // namespace

InputLine InputReader::read(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    const LineHead head(text);
    if (head.count == 0) {
        return {};
    }
    if (auto line = log_line(head, 0)) {
        return std::move(*line);
    }
    if (const auto time = parse_trace_time(head.word[0])) {
        // The simulator's log gives each line its time; a trace line has its process next.
        if (auto line = log_line(head, 1)) {
            line->time_us = *time;
            return std::move(*line);
        }
        return trace_line(text, head, *time);
    }
    if (auto line = capture_file_line(head)) {
        return std::move(*line);
    }
    // A capture.
    InputLine line;
    std::string_view rest = text.substr(0, text.find('#'));
    for (std::string_view word = take_word(rest); !word.empty(); word = take_word(rest)) {
        while (!word.empty() && (word.front() == '>' || word.front() == '<')) {
            capture_direction_ =
                word.front() == '>' ? FrameDirection::Request : FrameDirection::Reply;
            word.remove_prefix(1);
        }
        if (word.empty()) {
            continue;
        }
        if (line.pieces.empty() || line.pieces.back().direction != capture_direction_) {
            line.pieces.push_back({capture_direction_, {}});
        }
        if (!append_hex(word, line.pieces.back().bytes)) {
            InputLine refused;
            refused.error = not_hex(word);
            return refused;
        }
    }
    return line;
}

}  // namespace ventrix_cli
