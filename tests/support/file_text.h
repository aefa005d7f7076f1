// A file's bytes read whole, or written whole, for tests that look at what a program left.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// Empty when the file cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace test_support
