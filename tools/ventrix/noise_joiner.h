// Joins the bytes of no frame that arrive one after another in one direction into one stretch.
// At the line's speed noise comes a byte at a time, and the decoder reports each as soon as it
// knows it starts no frame; a person wants one line for it. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "decoder/frame_decoder.h"

namespace ventrix_cli {

class NoiseJoiner {
  public:
    // The decoder's frames, with noise held back until something else arrives: joined with
    // noise that follows it in the same direction, passed on before anything else.
    std::vector<decoder::DecodedFrame> pass(std::vector<decoder::DecodedFrame> frames);
    // The noise held, if any: the line went quiet, or the input ended.
    std::vector<decoder::DecodedFrame> flush();
    // The caller's time of the last noise byte held.
    std::optional<std::int64_t> held_since() const;

  private:
    std::optional<decoder::DecodedFrame> held_;
};

}  // namespace ventrix_cli
