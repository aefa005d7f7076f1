// The first bytes of a file, for telling what kind of image a library file is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cli {

// Up to the first 4 KiB (room for a PE header); empty when the file cannot be read.
inline std::vector<std::uint8_t> file_head(const std::string& path) {
    constexpr std::size_t kHead = 4096;
    std::vector<std::uint8_t> head(kHead);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return head;
}

}  // namespace cli
