#include "capture/capture_recorder.h"

#include "capture/capture_text.h"

namespace capture {
namespace {

using decoder::DecodedFrame;
using decoder::DecodedKind;
using decoder::FrameDirection;

Direction direction_of(FrameDirection d) {
    return d == FrameDirection::Request ? Direction::ToController : Direction::ToHost;
}

const char* mark(FrameDirection d) {
    return d == FrameDirection::Request ? ">" : "<";
}

// "after 0.014000 answers 0.003000 late answers-earlier index=1"
std::string pairing(const DecodedFrame& f) {
    std::string out;
    if (f.reply_after_us) {
        out += " after " + format_time(*f.reply_after_us);
    }
    if (f.answered_at_us) {
        out += " answers " + format_time(*f.answered_at_us);
    }
    out += f.late ? " late" : "";
    out += f.answers_earlier ? " answers-earlier" : "";
    if (f.answered_index) {
        out += " index=" + std::to_string(*f.answered_index);
    }
    return out;
}

}  // namespace

Note frame_note(const DecodedFrame& f) {
    const std::string name = decoder::command_name(f);
    switch (f.kind) {
        case DecodedKind::Frame:
            if (f.direction == FrameDirection::Request) {
                return {"request", name + " " + ventrix::verdict_name(f.verdict)};
            }
            return {"reply", name + " " + ventrix::verdict_name(f.verdict) + pairing(f)};
        case DecodedKind::Cut:
            return {"cut", std::string(mark(f.direction)) + " " + name + " " +
                               std::to_string(f.raw.size()) + " of " +
                               std::to_string(f.expected_size) + " bytes"};
        case DecodedKind::Noise:
            return {"noise",
                    std::string(mark(f.direction)) + " " + std::to_string(f.raw.size()) + " bytes"};
        case DecodedKind::NoReply:
            break;
    }
    std::string text = name;
    if (f.start_us) {
        text += " gave-up-at " + format_time(*f.start_us);
    }
    return {"no-reply", text};
}

CaptureRecorder::CaptureRecorder(Sink sink, std::optional<MaskKey> mask) : sink_(std::move(sink)) {
    if (mask) {
        mask_.emplace(*mask);
    }
}

void CaptureRecorder::start(const LineSettings& line, std::string_view comment) {
    sink_(format_head(line, comment));
}

void CaptureRecorder::on_bytes(std::int64_t time_us, Direction direction,
                               std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    Held held{bytes_record(time_us, direction, {bytes.begin(), bytes.end()}), 0};
    held.undecided = mask_ ? bytes.size() : 0;
    held_.push_back(std::move(held));
    release();
}

void CaptureRecorder::on_frames(const std::vector<DecodedFrame>& frames, std::int64_t now_us) {
    for (const DecodedFrame& f : frames) {
        if (mask_) {
            take_frame(f);
        }
        Note note = frame_note(f);
        held_.push_back({note_record(now_us, std::move(note.word), std::move(note.text)), 0});
    }
    release();
}

// The frame's bytes are the next undecided bytes of its direction, in the runs held: masked
// as one frame, then put back where they came from.
void CaptureRecorder::take_frame(const DecodedFrame& frame) {
    std::vector<std::uint8_t> raw = frame.raw;
    mask_->mask_frame(frame.direction, raw, frame.kind);
    const Direction d = direction_of(frame.direction);
    std::size_t at = 0;
    for (Held& h : held_) {
        if (at == raw.size()) {
            break;
        }
        if (h.record.kind != RecordKind::Bytes || h.record.direction != d || h.undecided == 0) {
            continue;
        }
        std::vector<std::uint8_t>& bytes = h.record.bytes;
        for (std::size_t i = bytes.size() - h.undecided; i < bytes.size() && at < raw.size(); ++i) {
            bytes[i] = raw[at++];
            --h.undecided;
        }
    }
}

void CaptureRecorder::release() {
    while (!held_.empty() && held_.front().undecided == 0) {
        sink_(format_record(held_.front().record));
        held_.pop_front();
    }
}

void CaptureRecorder::finish() {
    for (Held& h : held_) {
        h.undecided = 0;
    }
    release();
}

}  // namespace capture
