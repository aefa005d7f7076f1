// What the console reads of the bench directory beside the bench's own files: the end of a log
// and what tells its entries apart. One implementation for POSIX and one for Win32.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fee_bench::console {

struct FileTail {
    std::string bytes;
    bool cut = false;  // the file holds more before these bytes
};

// The last max bytes of a regular file, never through a symbolic link (on Windows, a reparse
// point) and never waiting on a FIFO or a device; empty when there is no such file.
FileTail read_tail(const std::string& path, std::size_t max);

// One line per entry of dir, unsorted: its name, size and modification time.
std::vector<std::string> entry_lines(const std::string& dir);

}  // namespace fee_bench::console
