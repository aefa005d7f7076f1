#include "capture/capture_text.h"

#include <algorithm>

#include "capture/text_fields.h"
#include "capture/text_lines.h"
#include "capture/trace_capture.h"
#include "numbers/number_text.h"

namespace capture {
namespace {

using text::Lines;

constexpr std::uint64_t kMaxBaud = 4'000'000;

ReadOutcome refuse(std::size_t line, std::string why) {
    ReadOutcome out;
    out.line = line;
    out.refused = std::move(why);
    return out;
}

// "8N1" and its like.
bool parse_format(std::string_view f, LineSettings& line) {
    if (f.size() != 3 || f[0] < '5' || f[0] > '8' || (f[1] != 'N' && f[1] != 'E' && f[1] != 'O') ||
        (f[2] != '1' && f[2] != '2')) {
        return false;
    }
    line.data_bits = static_cast<std::uint8_t>(f[0] - '0');
    line.parity = f[1];
    line.stop_bits = static_cast<std::uint8_t>(f[2] - '0');
    return true;
}

// Reads the records after the version line.
class RecordReader {
  public:
    // Empty when the line was taken; why not otherwise.
    std::string take(std::string_view line);
    Capture& capture() { return capture_; }

  private:
    std::string take_line_settings(const std::vector<std::string_view>& w);
    std::string take_bytes(std::int64_t time, Direction d, const std::vector<std::string_view>& w);

    Capture capture_;
    bool line_seen_ = false;
    std::int64_t last_time_ = 0;
};

std::string RecordReader::take(std::string_view line) {
    const std::vector<std::string_view> w = text::words(line);
    if (w.empty() || w[0].front() == '#') {
        return {};
    }
    if (w[0] == "line") {
        return take_line_settings(w);
    }
    const auto time = text::parse_seconds(w[0]);
    if (!time) {
        return text::join({"not a record: \"", w[0].substr(0, 40),
                           "\" is neither a time (seconds with 1 to 6 decimals) nor \"line\""});
    }
    if (*time < last_time_) {
        return "the time goes back";
    }
    last_time_ = *time;
    if (w.size() < 2) {
        return "the record stops after its time";
    }
    if (w[1] == ">" || w[1] == "<") {
        return take_bytes(*time, w[1] == ">" ? Direction::ToController : Direction::ToHost, w);
    }
    if (w[1] != "=") {
        return text::join({"not a record: \"", w[1].substr(0, 40), "\" is not >, < or ="});
    }
    if (w.size() < 3 || !text::note_word(w[2])) {
        return "a note needs a word of lower-case letters, digits and -";
    }
    capture_.records.push_back(
        note_record(*time, std::string(w[2]), std::string(text::after_words(line, 3))));
    return {};
}

std::string RecordReader::take_line_settings(const std::vector<std::string_view>& w) {
    if (line_seen_ || !capture_.records.empty()) {
        return "the line settings come once, before the first record";
    }
    const auto baud = w.size() == 3
                          ? numbers::parse_unsigned(w[1], kMaxBaud, numbers::Radix::DecimalOnly)
                          : numbers::ParsedNumber{};
    if (baud.outcome != numbers::NumberText::Ok || baud.value == 0 ||
        !parse_format(w[2], capture_.line)) {
        return "line settings are \"line BAUD FORMAT\", like \"line 9600 8N1\"";
    }
    capture_.line.baud = static_cast<std::uint32_t>(baud.value);
    line_seen_ = true;
    return {};
}

std::string RecordReader::take_bytes(std::int64_t time, Direction d,
                                     const std::vector<std::string_view>& w) {
    std::vector<std::uint8_t> bytes;
    if (std::string wrong = text::run_bytes(std::span(w).subspan(2), bytes); !wrong.empty()) {
        return wrong;
    }
    capture_.records.push_back(bytes_record(time, d, std::move(bytes)));
    return {};
}

ReadOutcome read_records(Lines& lines) {
    RecordReader reader;
    std::string_view line;
    std::string why;
    for (;;) {
        switch (lines.next(line, why)) {
            case Lines::Next::End: {
                ReadOutcome out;
                out.capture = std::move(reader.capture());
                return out;
            }
            case Lines::Next::Refused:
                return refuse(lines.number(), why);
            case Lines::Next::Line:
                if (std::string wrong = reader.take(line); !wrong.empty()) {
                    return refuse(lines.number(), std::move(wrong));
                }
        }
    }
}

void pad(std::string& out, std::int64_t value, std::size_t digits) {
    const std::string s = std::to_string(value);
    out.append(digits > s.size() ? digits - s.size() : 0, '0').append(s);
}

}  // namespace

ReadOutcome read_capture(std::string_view input) {
    if (input.size() > kMaxFileBytes) {
        return refuse(0, text::join({"more than ", std::to_string(kMaxFileBytes >> 20), " MiB"}));
    }
    Lines lines(input);
    std::string_view first;
    std::string why;
    switch (lines.next(first, why)) {
        case Lines::Next::End:
            return refuse(0, text::join({"empty: no \"", kVersionLine, "\" line"}));
        case Lines::Next::Refused:
            return refuse(1, why);
        case Lines::Next::Line:
            break;
    }
    if (first == kVersionLine) {
        return read_records(lines);
    }
    const std::vector<std::string_view> w = text::words(first);
    if (!w.empty() && w[0] == "ventrix-capture") {
        return refuse(
            1, text::join({"a capture of another version (this reads \"", kVersionLine, "\")"}));
    }
    if (!w.empty() && text::parse_trace_time(w[0])) {
        return read_trace(lines, first);
    }
    return refuse(1, text::join({"neither a capture (\"", kVersionLine, "\") nor a trace"}));
}

std::string format_time(std::int64_t time_us) {
    time_us = std::max<std::int64_t>(time_us, 0);
    std::string out = std::to_string(time_us / 1'000'000);
    out += '.';
    pad(out, time_us % 1'000'000, 6);
    return out;
}

std::string format_line_settings(const LineSettings& line) {
    std::string out = std::to_string(line.baud);
    out += ' ';
    out += static_cast<char>('0' + line.data_bits);
    out += line.parity;
    out += static_cast<char>('0' + line.stop_bits);
    return out;
}

std::string format_head(const LineSettings& line, std::string_view comment) {
    std::string out(kVersionLine);
    out += '\n';
    if (!comment.empty()) {
        out.append("# ").append(comment).append("\n");
    }
    return out.append("line ").append(format_line_settings(line)).append("\n");
}

std::string format_record(const Record& record) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = format_time(record.time_us);
    if (record.kind == RecordKind::Note) {
        out.append(" = ").append(record.note.word);
        if (!record.note.text.empty()) {
            out.append(" ").append(record.note.text);
        }
        return out += '\n';
    }
    out += record.direction == Direction::ToController ? " >" : " <";
    for (const std::uint8_t b : record.bytes) {
        out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out += '\n';
}

std::string format_capture(const Capture& capture, std::string_view comment) {
    std::string out = format_head(capture.line, comment);
    for (const Record& r : capture.records) {
        out += format_record(r);
    }
    return out;
}

}  // namespace capture
