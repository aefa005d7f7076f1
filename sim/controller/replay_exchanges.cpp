#include "sim/controller/replay_exchanges.h"

#include <string_view>

#include "numbers/number_text.h"
#include "sim/controller/request_parser.h"

namespace sim {
namespace {

using capture::Direction;
using capture::Record;
using capture::RecordKind;

// "K of N" from a trace's read-ended note: true when the read got fewer bytes than it asked.
bool ended_short(const capture::Note& note) {
    if (note.word != "read-ended") {
        return false;
    }
    const std::string_view text = note.text;
    const std::size_t of = text.find(" of ");
    if (of == std::string_view::npos) {
        return false;
    }
    const auto got =
        numbers::parse_unsigned(text.substr(0, of), 1U << 16, numbers::Radix::DecimalOnly);
    const auto asked =
        numbers::parse_unsigned(text.substr(of + 4), 1U << 16, numbers::Radix::DecimalOnly);
    return got.outcome == numbers::NumberText::Ok && asked.outcome == numbers::NumberText::Ok &&
           got.value < asked.value;
}

class Cutter {
  public:
    explicit Cutter(bool from_trace) : from_trace_(from_trace) {}

    void take(const Record& record) {
        if (record.kind == RecordKind::Note) {
            if (from_trace_ && ended_short(record.note) && last_run_ != nullptr) {
                last_run_->offset = std::chrono::microseconds{0};
            }
            return;
        }
        last_run_ = nullptr;
        if (record.direction == Direction::ToController) {
            take_request_bytes(record);
        } else if (!out_.empty()) {
            RecordedExchange& current = out_.back();
            current.reply.push_back(
                {std::chrono::microseconds{record.time_us - current.request_us}, record.bytes});
            last_run_ = &current.reply.back();
        }
    }

    std::vector<RecordedExchange> done() { return std::move(out_); }

  private:
    void take_request_bytes(const Record& record) {
        for (const ParseEvent& event : parser_.feed(record.bytes)) {
            if (event.is_request) {
                out_.push_back({out_.size(), record.time_us, event.request.raw, {}});
            }
        }
    }

    bool from_trace_;
    RequestParser parser_;
    std::vector<RecordedExchange> out_;
    TimedRun* last_run_ = nullptr;  // the run a trace's read-ended note speaks of
};

}  // namespace

std::vector<RecordedExchange> exchanges_of(const capture::Capture& capture) {
    Cutter cutter(capture.from_trace);
    for (const Record& record : capture.records) {
        cutter.take(record);
    }
    return cutter.done();
}

}  // namespace sim
