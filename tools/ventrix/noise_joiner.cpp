/*
 * Holds at most one stretch of noise between calls, so bytes decoded in separate calls still come
 * out as one frame. The input must end with flush(), or the last stretch is never passed on.
 */
#include "tools/ventrix/noise_joiner.h"

#include <utility>

namespace ventrix_cli {

using decoder::DecodedFrame;
using decoder::DecodedKind;

std::vector<DecodedFrame> NoiseJoiner::pass(std::vector<DecodedFrame> frames) {
    std::vector<DecodedFrame> out;
    for (DecodedFrame& f : frames) {
        if (f.kind == DecodedKind::Noise && held_ && held_->direction == f.direction) {
            held_->raw.insert(held_->raw.end(), f.raw.begin(), f.raw.end());
            // A piece without a time keeps the older one, so held_since() still has a time to
            // give.
            held_->end_us = f.end_us ? f.end_us : held_->end_us;
            continue;
        }
        // Held noise goes out first to keep the order of arrival: noise A, noise B, frame C gives
        // AB, then C.
        for (DecodedFrame& held : flush()) {
            out.push_back(std::move(held));
        }
        if (f.kind == DecodedKind::Noise) {
            held_ = std::move(f);
        } else {
            out.push_back(std::move(f));
        }
    }
    return out;
}

std::vector<DecodedFrame> NoiseJoiner::flush() {
    std::vector<DecodedFrame> out;
    if (held_) {
        out.push_back(std::move(*held_));
        held_.reset();
    }
    return out;
}

std::optional<std::int64_t> NoiseJoiner::held_since() const {
    return held_ ? held_->end_us : std::nullopt;
}

}  // namespace ventrix_cli
