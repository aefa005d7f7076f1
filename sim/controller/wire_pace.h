// The pace of the line at 9600 baud, 8N1: ten bits a byte (start, eight data, stop).
#pragma once

#include <chrono>
#include <cstddef>

namespace sim {

inline constexpr std::chrono::nanoseconds kByteTime{1'000'000'000LL * 10 / 9600};  // 1.042 ms

// How long n bytes take on the wire.
constexpr std::chrono::nanoseconds wire_time(std::size_t bytes) {
    return kByteTime * static_cast<long>(bytes);
}

// When reply byte k (from 0) has crossed the line, for a request of request_size bytes whose
// first byte started at start: the reply begins once the whole request is in.
constexpr std::chrono::steady_clock::time_point reply_byte_due(
    std::chrono::steady_clock::time_point start, std::size_t request_size, std::size_t k) {
    return start + wire_time(request_size + k + 1);
}

}  // namespace sim
