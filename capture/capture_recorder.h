// Writes a capture while a line is watched: every run of bytes as it was seen, and what the
// watcher's frame decoder concluded from them as notes, in the order it was learnt. With a mask,
// runs are held until the decoder has told which frame their bytes belong to, and card serials
// are masked in them (card_mask.h); without, every record is written at once. Pure: the text goes
// to the sink.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "capture/capture.h"
#include "capture/card_mask.h"
#include "decoder/frame_decoder.h"

namespace capture {

// The note a decoded frame gives: its word and text (docs/capture.md).
Note frame_note(const decoder::DecodedFrame& frame);

class CaptureRecorder {
  public:
    using Sink = std::function<void(std::string_view text)>;
    CaptureRecorder(Sink sink, std::optional<MaskKey> mask);

    // The version line, the comment and the line settings.
    void start(const LineSettings& line, std::string_view comment);
    // Bytes read from one side, before they are decoded.
    void on_bytes(std::int64_t time_us, Direction direction, std::span<const std::uint8_t> bytes);
    // What the decoder returned at now_us (from feed, flush or expire), in its order.
    void on_frames(const std::vector<decoder::DecodedFrame>& frames, std::int64_t now_us);
    // Writes whatever is still held.
    void finish();

  private:
    struct Held {
        Record record;
        std::size_t undecided = 0;  // bytes from the end of the run no frame has taken yet
    };
    void take_frame(const decoder::DecodedFrame& frame);
    void release();

    Sink sink_;
    std::optional<CardMask> mask_;
    std::deque<Held> held_;
};

}  // namespace capture
