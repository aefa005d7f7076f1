#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>

#include "sim/controller/path_refused.h"
#include "sim/controller/session_log.h"

namespace sim {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A reparse point (a symbolic link, a junction) is opened as itself, never its target.
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw PathRefused("log file " + path + " " + why + ": not used");
}

[[noreturn]] void fail(const std::string& path, DWORD error) {
    throw std::system_error(static_cast<int>(error), std::system_category(), "log file " + path);
}

bool is_directory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The file path names now, as the system identifies it: volume and index.
std::optional<std::tuple<DWORD, DWORD, DWORD>> identity(const std::string& path) {
    HANDLE other = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               kOpenFlags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(other, &info);
    CloseHandle(other);
    if (!known) {
        return std::nullopt;
    }
    return std::tuple{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Whether the handle reached the file at path itself: the same name in the same directory.
// Wine follows a symbolic link even when asked to open the link itself, and does not mark
// what it opened as one; a link in the directories above the name is let through, as
// O_NOFOLLOW lets it through on POSIX.
bool reached_itself(HANDLE file, const std::string& path) {
    std::array<char, 4 * MAX_PATH> reached{};
    std::array<char, 4 * MAX_PATH> wanted{};
    char* wanted_name = nullptr;
    const DWORD n = GetFinalPathNameByHandleA(file, reached.data(), reached.size(), 0);
    const DWORD m = GetFullPathNameA(path.c_str(), wanted.size(), wanted.data(), &wanted_name);
    if (n == 0 || n >= reached.size() || m == 0 || m >= wanted.size() || wanted_name == nullptr) {
        return false;
    }
    const std::string reached_path(reached.data(), n);
    const std::size_t slash = reached_path.find_last_of("\\/");
    if (slash == std::string::npos ||
        _stricmp(reached_path.c_str() + slash + 1, wanted_name) != 0) {
        return false;
    }
    const std::optional reached_dir = identity(reached_path.substr(0, slash + 1));
    return reached_dir && reached_dir == identity(std::string(wanted.data(), wanted_name));
}

// Why the opened file may not be the log; empty when it may.
std::string unfit(HANDLE file, const std::string& path, bool made, const std::string& kept_state) {
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
        return "is not a regular file";
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        !reached_itself(file, path)) {
        return "is a symbolic link";
    }
    if ((info.dwFileAttributes & kNotAFile) != 0) {
        return "is not a regular file";
    }
    if (info.nNumberOfLinks != 1) {
        return "has another name (a hard link)";
    }
    const std::tuple ours{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    if ((!kept_state.empty() && identity(kept_state) == ours) || (made && path == kept_state)) {
        return "is the state file";
    }
    return {};
}

}  // namespace

// As on POSIX: appended to or made, never truncated, never through a link, never a pipe, a
// device or the state file. The file is written in binary, so its lines end as they do there.
void SessionLog::open_file(const std::string& path, const std::string& kept_state) {
    bool made = true;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                              kOpenFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE &&
        (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        made = false;
        file = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           kOpenFlags, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (is_directory(path)) {
            refuse(path, "is not a regular file");
        }
        fail(path, error);
    }
    if (const std::string why = unfit(file, path, made, kept_state); !why.empty()) {
        CloseHandle(file);
        if (made) {
            DeleteFileA(path.c_str());
        }
        refuse(path, why);
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        throw std::system_error(errno, std::generic_category(), "log file " + path);
    }
    file_ = _fdopen(fd, "ab");
    if (file_ == nullptr) {
        const int error = errno;
        _close(fd);
        throw std::system_error(error, std::generic_category(), "log file " + path);
    }
}

}  // namespace sim
