/*
 * Finds start markers in a byte stream and measures the request at its front; callers can skip
 * noise with the position functions, then hand what starts at a marker to scan_request.
 */
#include "controller/frame_scan.h"

#include <algorithm>

namespace ventrix {

std::size_t marker_position(std::span<const std::uint8_t> buffer, std::size_t from) {
    for (std::size_t i = from; i < buffer.size(); ++i) {
        // With one byte left, n is 1 and matching the marker's first byte is enough.
        const std::size_t n = std::min(kStartMarker.size(), buffer.size() - i);
        if (std::equal(kStartMarker.begin(), kStartMarker.begin() + static_cast<long>(n),
                       buffer.begin() + static_cast<long>(i))) {
            return i;
        }
    }
    return buffer.size();
}

std::size_t whole_marker_position(std::span<const std::uint8_t> buffer, std::size_t from,
                                  std::size_t before) {
    // The marker must begin below before but may run past it.
    for (std::size_t i = from; i < before && i + kStartMarker.size() <= buffer.size(); ++i) {
        if (std::equal(kStartMarker.begin(), kStartMarker.end(),
                       buffer.begin() + static_cast<long>(i))) {
            return i;
        }
    }
    return before;
}

ScannedRequest scan_request(std::span<const std::uint8_t> buffer) {
    ScannedRequest r;
    if (buffer.size() < kPayloadOffset) {
        return r;
    }
    const std::uint8_t n = buffer[7];
    r.size = n + kFrameOverhead;
    r.whole = buffer.size() >= r.size;
    // Until whole is true, verdict is only its default Ok.
    if (r.whole) {
        // A request is held to its markers and check bytes only: any addressee, any command.
        r.verdict = check_frame(buffer.data(), n, {});
    }
    return r;
}

}  // namespace ventrix
