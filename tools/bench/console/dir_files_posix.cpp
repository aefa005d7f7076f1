/*
 * Reads the end of a file and describes directory entries as text, so that two listings can be
 * compared. A file or directory that cannot be opened gives an empty result.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tools/bench/console/dir_files.h"

namespace fee_bench::console {

FileTail read_tail(const std::string& path, std::size_t max) {
    // O_NONBLOCK lets the open of a FIFO return at once; O_NOFOLLOW makes it fail when the last
    // part of the path is a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    FileTail tail;
    struct stat info {};
    // Asks about the open descriptor, not the path, which could name another file by now.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const auto size = static_cast<std::size_t>(info.st_size);
        const std::size_t from = size > max ? size - max : 0;
        tail.bytes.resize(size - from);
        const ssize_t n =
            ::pread(fd, tail.bytes.data(), tail.bytes.size(), static_cast<off_t>(from));
        // The file may have shrunk since fstat, so only the bytes really read are kept.
        tail.bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        tail.cut = from > 0;
    }
    ::close(fd);
    return tail;
}

std::vector<std::string> entry_lines(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        struct stat info {};
        // An entry removed since it was listed fails here and is left out.
        if (::lstat(entry.path().c_str(), &info) == 0) {
            lines.push_back(entry.path().filename().string() + ' ' + std::to_string(info.st_size) +
                            ' ' + std::to_string(info.st_mtim.tv_sec) + '.' +
                            std::to_string(info.st_mtim.tv_nsec));
        }
    }
    return lines;
}

}  // namespace fee_bench::console
