#include "tools/ventrix/decode_input.h"

#include "tools/capture/text_fields.h"
#include "tools/common/text_values.h"

namespace ventrix_cli {
namespace {

using decoder::FrameDirection;

using capture::text::words;

// Appends the bytes of "96", "963455" or "0x96"; false for anything else.
bool append_hex(std::string_view word, decoder::DecodedBytes& out) {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
    }
    if (word.empty() || word.size() % 2 != 0) {
        return false;
    }
    const cli::BytesOrError bytes = cli::parse_hex(word, word.size() / 2);
    if (!bytes.error.empty()) {
        return false;
    }
    out.insert(out.end(), bytes.value.begin(), bytes.value.end());
    return true;
}

std::string not_hex(std::string_view word) {
    std::string text = "\"";
    text += word;
    text += "\" is not hex bytes";
    return text;
}

// The words from first on as one piece of bytes.
InputLine hex_line(const std::vector<std::string_view>& w, std::size_t first,
                   FrameDirection direction) {
    InputLine line;
    InputPiece piece{direction, {}};
    for (std::size_t i = first; i < w.size(); ++i) {
        if (!append_hex(w[i], piece.bytes)) {
            line.error = not_hex(w[i]);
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
        line = hex_line(words(text.substr(colon + 1)), 0, FrameDirection::Reply);
    }
    line.ends_reply = true;
    return line;
}

// "req 96 34 ..." from words[first]: a line of the simulator's log, or nothing.
std::optional<InputLine> log_line(const std::vector<std::string_view>& w, std::size_t first) {
    if (first >= w.size()) {
        return std::nullopt;
    }
    if (w[first] == "req" || w[first] == "bad") {
        return hex_line(w, first + 1, FrameDirection::Request);
    }
    if (w[first] == "rep") {
        return hex_line(w, first + 1, FrameDirection::Reply);
    }
    if (w[first] == "note") {
        return InputLine{};
    }
    return std::nullopt;
}

// A line of a capture file (docs/capture.md): its version line, line settings and notes carry
// no bytes; a run has its time, seconds from the capture's start.
std::optional<InputLine> capture_file_line(const std::vector<std::string_view>& w) {
    if (w[0] == "ventrix-capture" || w[0] == "line") {
        return InputLine{};
    }
    const auto seconds = capture::text::parse_seconds(w[0]);
    if (!seconds || w.size() < 2 || (w[1] != ">" && w[1] != "<" && w[1] != "=")) {
        return std::nullopt;
    }
    InputLine line;
    if (w[1] != "=") {
        line = hex_line(w, 2, w[1] == ">" ? FrameDirection::Request : FrameDirection::Reply);
    }
    line.time_us = *seconds;
    return line;
}

InputLine trace_line(std::string_view text, const std::vector<std::string_view>& w,
                     std::int64_t time_us) {
    InputLine line;
    if (w.size() >= 4 && w[2] == "ventrix") {
        if (w[3] == "send") {
            line = hex_line(w, 4, FrameDirection::Request);
        } else if (w[3] == "receive") {
            line = receive_line(text);
        }
    }
    line.time_us = time_us;
    line.source = std::string(w.size() > 1 ? w[1] : "");
    return line;
}

}  // namespace

InputLine InputReader::read(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    const std::vector<std::string_view> w = words(text);
    if (w.empty()) {
        return {};
    }
    if (auto line = log_line(w, 0)) {
        return *line;
    }
    if (const auto time = parse_trace_time(w[0])) {
        // The simulator's log gives each line its time; a trace line has its process next.
        if (auto line = log_line(w, 1)) {
            line->time_us = *time;
            return *line;
        }
        return trace_line(text, w, *time);
    }
    if (auto line = capture_file_line(w)) {
        return *line;
    }
    // A capture.
    InputLine line;
    for (std::string_view word : words(text.substr(0, text.find('#')))) {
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
