// Bytes as the tests hold them: frames, payloads, card blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// "96 34 55 22 ...": bytes as the logs and the traces write them, for comparisons and messages.
inline std::string hex(const Bytes& bytes) {
    std::string out;
    for (const std::uint8_t b : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", b);
        out += out.empty() ? "" : " ";
        out += two;
    }
    return out;
}

}  // namespace test_support
