// Bytes written as hex text in tests: bytes("96 34 55 22").
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// Reading stops at the first token that is not hex and drops the rest; blank text gives no bytes.
inline std::vector<std::uint8_t> bytes(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    unsigned value = 0;
    while (in >> std::hex >> value) {
        // Only the low eight bits are kept: "1FF" becomes FF.
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

// Appends in argument order to first, which is taken by value.
template <typename... More>
std::vector<std::uint8_t> join(std::vector<std::uint8_t> first, const More&... more) {
    (first.insert(first.end(), more.begin(), more.end()), ...);
    return first;
}

}  // namespace test_support
