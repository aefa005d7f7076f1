// An independent statement of the controller frame, for differential tests: instead of checking
// a reply field by field, it writes down the one frame a valid reply must be and compares bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/bytes.h"

namespace reference {

using test_support::Bytes;

// The frame carrying payload from `from` to `to` with command code and length byte as given.
inline Bytes encode(std::uint8_t to, std::uint8_t from, std::uint8_t command,
                    std::uint8_t length_byte, std::span<const std::uint8_t> payload) {
    const auto x = std::accumulate(payload.begin(), payload.end(), 0U, std::bit_xor<>{}) & 0xFFU;
    const auto sum = std::accumulate(payload.begin(), payload.end(), 0U);
    const std::uint8_t head[] = {0x96, 0x34, 0x55, 0x22, to, from, command, length_byte};
    const std::uint8_t tail[] = {static_cast<std::uint8_t>(x),
                                 static_cast<std::uint8_t>((sum + x) & 0xFFU), 0x83};
    Bytes frame(std::size(head) + payload.size() + std::size(tail));
    auto at = std::copy(std::begin(head), std::end(head), frame.begin());
    at = std::copy(payload.begin(), payload.end(), at);
    std::copy(std::begin(tail), std::end(tail), at);
    return frame;
}

// The reply payload when the bytes that arrived begin with a valid reply of reply_length
// payload bytes to command; nothing otherwise. A valid reply is addressed to the host 0xFF and
// may carry any from-address and length byte; bytes after it do not matter.
inline std::optional<Bytes> accepted_payload(std::span<const std::uint8_t> arrived,
                                             std::uint8_t command, std::size_t reply_length) {
    const std::size_t frame_length = reply_length + 11;
    if (arrived.size() < frame_length) {
        return std::nullopt;
    }
    const auto payload = arrived.subspan(8, reply_length);
    const Bytes must_be = encode(0xFF, arrived[5], command, arrived[7], payload);
    if (!std::equal(must_be.begin(), must_be.end(), arrived.begin())) {
        return std::nullopt;
    }
    return Bytes(payload.begin(), payload.end());
}

}  // namespace reference
