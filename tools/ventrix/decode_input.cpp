/*
 * Turns one line of text into pieces of bytes with a direction, plus a time, a source or an error
 * where the line has them. InputReader::read splits the line into words and tries the forms in
 * turn: a log line, a log line after a time, a trace line after a time, and last a capture. The
 * order matters, because the capture form refuses whatever is not hex. The direction of a capture
 * is the only state kept between lines.
 */
#include "tools/ventrix/decode_input.h"

#include "tools/common/text_values.h"

namespace ventrix_cli {
namespace {

using decoder::FrameDirection;

// Splits at spaces and tabs. The words are views into line, so its text must outlive them.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        // Blanks at the end of the line leave i at start, and no empty word is added.
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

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
    // Added only after every word was read, so a line with an error has no pieces. A line with no
    // words after its keyword still gets one piece, with no bytes.
    line.pieces.push_back(std::move(piece));
    return line;
}

// "... receive 3 of 22 bytes: 96 34 55": the bytes after the colon, if any.
InputLine receive_line(std::string_view text) {
    // The search starts at "receive" because the time before it has colons of its own, as in
    // 19:10:00.
    const std::size_t colon = text.find(':', text.find("receive"));
    InputLine line;
    if (colon == std::string_view::npos) {
        line.pieces.push_back({FrameDirection::Reply, {}});
    } else {
        line = hex_line(words(text.substr(colon + 1)), 0, FrameDirection::Reply);
    }
    // Set after the assignment above, which replaces the whole line.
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
    // An empty line result, unlike nullopt, says the words were recognized, so read does not try
    // them as hex.
    if (w[first] == "note") {
        return InputLine{};
    }
    return std::nullopt;
}

InputLine trace_line(std::string_view text, const std::vector<std::string_view>& w,
                     std::int64_t time_us) {
    InputLine line;
    // Any other event leaves the line without bytes, but it still gets its time and source below,
    // so the decoder of that process can be moved on by the clock.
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

// Days from 1970-01-01 to the given date. The year is counted from March, which puts the leap day
// at its end, and years are grouped in eras of 400 with 146097 days each. For 1970-01-01, y
// becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is shifted first: January of year 0 gives
    // y = -1 and era -1, which keeps yoe at 399 and not below zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<std::int64_t> parse_trace_time(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS.mmm
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddd";
    if (t.size() != kShape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (kShape[i] == 'd' ? t[i] < '0' || t[i] > '9' : t[i] != kShape[i]) {
            return std::nullopt;
        }
    }
    // The shape check has made sure that these positions hold digits, so none is tested again.
    auto num = [t](std::size_t at, std::size_t n) {
        std::int64_t v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const std::int64_t month = num(5, 2);
    const std::int64_t day = num(8, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    const std::int64_t days =
        days_from_civil(num(0, 4), static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Days, hours and minutes are gathered into minutes, then milliseconds:
    // 1970-01-01T00:01:02.003 gives 1 * 60000 + 2 * 1000 + 3 = 62003, returned as 62003000
    // microseconds.
    const std::int64_t ms =
        ((days * 24 + num(11, 2)) * 60 + num(14, 2)) * 60000 + num(17, 2) * 1000 + num(20, 3);
    return ms * 1000;
}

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
    // A capture.
    InputLine line;
    // Without a # find returns npos, and substr then takes the whole line.
    for (std::string_view word : words(text.substr(0, text.find('#')))) {
        // A marker may stand alone or touch the bytes, as in ">96"; of several in a row the last
        // one counts.
        while (!word.empty() && (word.front() == '>' || word.front() == '<')) {
            capture_direction_ =
                word.front() == '>' ? FrameDirection::Request : FrameDirection::Reply;
            word.remove_prefix(1);
        }
        if (word.empty()) {
            continue;
        }
        // Bytes of one direction share a piece, so "> 96 34 < 96" gives two pieces, of two bytes
        // and one.
        if (line.pieces.empty() || line.pieces.back().direction != capture_direction_) {
            line.pieces.push_back({capture_direction_, {}});
        }
        if (!append_hex(word, line.pieces.back().bytes)) {
            // A fresh line drops the pieces read so far, so the caller gets either bytes or an
            // error; a direction already changed stays changed.
            InputLine refused;
            refused.error = not_hex(word);
            return refused;
        }
    }
    return line;
}

}  // namespace ventrix_cli
