// The controller's three counters as its 11-byte reply carries them: byte 0 unused, then a
// 16-bit and two 32-bit values, big-endian.
#pragma once

#include <cstdint>

namespace ventrix {

struct Counters {
    unsigned int first;  // at most 65535
    unsigned int second;
    unsigned int third;
};

inline unsigned int big_endian(const std::uint8_t* p, int bytes) {
    unsigned int v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

inline Counters decode_counters(const std::uint8_t* reply) {
    return {big_endian(reply + 1, 2), big_endian(reply + 3, 4), big_endian(reply + 7, 4)};
}

}  // namespace ventrix
