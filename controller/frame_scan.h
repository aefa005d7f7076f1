// Finding frames in a stream of bytes that may arrive in any pieces, with noise between them:
// where the next start marker begins, and what a request at the front of a buffer amounts to.
// The simulator reassembles requests with it and the decoder delimits frames with it. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "controller/frame.h"

namespace ventrix {

// The first position at or after from where the start marker begins, counting a marker cut off
// by the end of the buffer; buffer.size() when there is none.
std::size_t marker_position(std::span<const std::uint8_t> buffer, std::size_t from);

// The first whole start marker in [from, before); before when there is none.
std::size_t whole_marker_position(std::span<const std::uint8_t> buffer, std::size_t from,
                                  std::size_t before);

// A request at the front of a buffer that starts with the start marker: its size as its length
// byte gives it (0 while the header is still arriving), and once it is whole, its verdict.
struct ScannedRequest {
    std::size_t size = 0;
    bool whole = false;
    FrameVerdict verdict = FrameVerdict::Ok;
};
ScannedRequest scan_request(std::span<const std::uint8_t> buffer);

}  // namespace ventrix
