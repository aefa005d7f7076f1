#include "capture/trace_capture.h"

#include "capture/text_fields.h"
#include "numbers/number_text.h"

namespace capture {
namespace {

using text::Lines;

ReadOutcome refuse(std::size_t line, std::string why) {
    ReadOutcome out;
    out.line = line;
    out.refused = std::move(why);
    return out;
}

// "<time> <pid> <library> <event> <text>"
struct TraceLine {
    std::int64_t time_us = 0;
    std::string_view pid;
    std::string_view library;
    std::string_view event;
    std::string_view rest;
};

std::optional<TraceLine> split(std::string_view line) {
    const std::vector<std::string_view> w = text::words(line);
    if (w.size() < 4) {
        return std::nullopt;
    }
    const auto time = text::parse_trace_time(w[0]);
    if (!time) {
        return std::nullopt;
    }
    return TraceLine{*time, w[1], w[2], w[3], text::after_words(line, 4)};
}

// Follows one process at a time: a call begins with its call line and ends with its result.
class TraceReader {
  public:
    std::string take(const TraceLine& t);
    Capture& capture() { return capture_; }

  private:
    std::string take_bytes(std::int64_t time, Direction d, std::string_view hex);
    std::string take_receive(std::int64_t time, std::string_view rest);

    Capture capture_;
    std::optional<std::int64_t> origin_;
    std::int64_t last_ = 0;
    std::string pid_;
    bool in_call_ = false;
};

std::string TraceReader::take(const TraceLine& t) {
    if (t.library != "ventrix") {
        return {};  // the card reader library's lines
    }
    if (!text::note_word(t.event)) {
        return "an event is lower-case letters, digits and -";
    }
    if (in_call_ && t.pid != pid_) {
        return text::join({"process ", t.pid, " writes while process ", pid_,
                           " is inside a call: read one process at a time"});
    }
    origin_ = origin_.value_or(t.time_us);
    const std::int64_t time = t.time_us - *origin_;
    if (time < last_) {
        return "the time goes back";
    }
    if (time > text::kMaxTimeUs) {
        return "more than 10 digits of seconds after the trace's first line";
    }
    last_ = time;
    pid_ = std::string(t.pid);
    if (t.event == "send") {
        return take_bytes(time, Direction::ToController, t.rest);
    }
    if (t.event == "receive") {
        return take_receive(time, t.rest);
    }
    if (t.event == "call") {
        in_call_ = true;
    } else if (t.event == "result") {
        in_call_ = false;
    }
    capture_.records.push_back(note_record(time, std::string(t.event), std::string(t.rest)));
    return {};
}

std::string TraceReader::take_bytes(std::int64_t time, Direction d, std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    if (std::string wrong = text::run_bytes(text::words(hex), bytes); !wrong.empty()) {
        return wrong;
    }
    capture_.records.push_back(bytes_record(time, d, std::move(bytes)));
    return {};
}

// "3 of 22 bytes: 96 34 55" or "0 of 22 bytes".
std::string TraceReader::take_receive(std::int64_t time, std::string_view rest) {
    const std::vector<std::string_view> w = text::words(rest);
    const auto got = w.size() >= 4
                         ? numbers::parse_unsigned(w[0], kMaxRunBytes, numbers::Radix::DecimalOnly)
                         : numbers::ParsedNumber{};
    const auto of = w.size() >= 4
                        ? numbers::parse_unsigned(w[2], kMaxRunBytes, numbers::Radix::DecimalOnly)
                        : numbers::ParsedNumber{};
    if (got.outcome != numbers::NumberText::Ok || of.outcome != numbers::NumberText::Ok ||
        w[1] != "of" || (w[3] != "bytes:" && w[3] != "bytes") || got.value > of.value) {
        return "a receive is \"K of N bytes: HEX\"";
    }
    const std::string_view hex = text::after_words(rest, 4);
    if (got.value > 0) {
        if (std::string wrong = take_bytes(time, Direction::ToHost, hex); !wrong.empty()) {
            return wrong;
        }
        if (capture_.records.back().bytes.size() != got.value) {
            return text::join({"a receive of ", std::to_string(got.value), " bytes lists ",
                               std::to_string(capture_.records.back().bytes.size())});
        }
    } else if (!hex.empty()) {
        return "a receive of 0 bytes lists bytes";
    }
    capture_.records.push_back(
        note_record(time, "read-ended",
                    text::join({std::to_string(got.value), " of ", std::to_string(of.value)})));
    return {};
}

}  // namespace

ReadOutcome read_trace(Lines& lines, std::string_view first) {
    TraceReader reader;
    std::string_view line = first;
    std::string why;
    for (;;) {
        // Every line of a trace is one of its events; a blank one is not.
        const auto t = split(line);
        if (!t) {
            return refuse(lines.number(), "not a trace line (time, process, library, event)");
        }
        if (std::string wrong = reader.take(*t); !wrong.empty()) {
            return refuse(lines.number(), std::move(wrong));
        }
        switch (lines.next(line, why)) {
            case Lines::Next::End: {
                ReadOutcome out;
                out.capture = std::move(reader.capture());
                out.capture.from_trace = true;
                return out;
            }
            case Lines::Next::Refused:
                return refuse(lines.number(), why);
            case Lines::Next::Line:
                break;
        }
    }
}

}  // namespace capture
