/*
 * Reads the end of a file and lists directory entries through Win32 handles. Both functions give
 * an empty result when the handle cannot be opened, and sizes and times that the system splits
 * into two halves are put together by joined.
 */
#include <windows.h>

#include "tools/bench/console/dir_files.h"

namespace fee_bench::console {
namespace {

// Lets other processes go on writing, renaming or deleting the file while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

unsigned long long joined(DWORD high, DWORD low) {
    // The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. High 1
    // and low 5 give 4294967301.
    return (static_cast<unsigned long long>(high) << 32) | low;
}

}  // namespace

FileTail read_tail(const std::string& path, std::size_t max) {
    // The reparse point itself, never its target; anything but a file on a disk is let go.
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    FileTail tail;
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // Type and attributes are taken from the open handle, so they describe the very file that is
    // read.
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & kNotAFile) == 0) {
        const unsigned long long size = joined(info.nFileSizeHigh, info.nFileSizeLow);
        // A file of 1000 bytes with max 300 is read from offset 700; one of 300 or less is read
        // whole and not marked cut.
        const unsigned long long from = size > max ? size - max : 0;
        tail.bytes.resize(static_cast<std::size_t>(size - from));
        LARGE_INTEGER offset{};
        offset.QuadPart = static_cast<LONGLONG>(from);
        DWORD got = 0;
        if (!::SetFilePointerEx(file, offset, nullptr, FILE_BEGIN) ||
            !::ReadFile(file, tail.bytes.data(), static_cast<DWORD>(tail.bytes.size()), &got,
                        nullptr)) {
            // A failed seek or read counts as no bytes, so the resize below drops the zero
            // filling.
            got = 0;
        }
        tail.bytes.resize(got);
        tail.cut = from > 0;
    }
    ::CloseHandle(file);
    return tail;
}

// FindFirstFile reports an entry's own size and time, a link's rather than its target's.
std::vector<std::string> entry_lines(const std::string& dir) {
    std::vector<std::string> lines;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return lines;
    }
    // FindFirstFile has already filled in the first entry, so it is handled before the next is
    // asked for.
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") {
            // The write time is written as one 64-bit number, enough to tell two versions apart.
            lines.push_back(name + ' ' +
                            std::to_string(joined(found.nFileSizeHigh, found.nFileSizeLow)) + ' ' +
                            std::to_string(joined(found.ftLastWriteTime.dwHighDateTime,
                                                  found.ftLastWriteTime.dwLowDateTime)));
        }
    } while (::FindNextFileA(search, &found) != 0);
    ::FindClose(search);
    return lines;
}

}  // namespace fee_bench::console
