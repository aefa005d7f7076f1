#include <windows.h>

#include <cstdio>
#include <string>

#include "sim/bench/bench_files.h"

namespace simbench::files {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Attempts at a fresh temporary name before a replace gives up.
constexpr int kTempAttempts = 8;

enum class Create { No, IfMissing, Always };

// Opens path as itself, never the target of a reparse point (a symbolic link or a junction),
// and keeps it only when it is a file on a disk: a pipe, a device or a directory is closed
// again at once, before anything is read or written. Under Wine a FIFO opens without waiting
// and shows as a pipe here. A missing file is made with CREATE_NEW, which never follows a
// dangling link to make its target. links, when given, receives the file's count of names.
HANDLE open_regular(const std::string& path, DWORD access, Create create, DWORD* links = nullptr) {
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file =
        CreateFileA(path.c_str(), access, kShareAll, nullptr,
                    create == Create::Always ? CREATE_NEW : OPEN_EXISTING, kFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE && create == Create::IfMissing &&
        GetLastError() == ERROR_FILE_NOT_FOUND) {
        file = CreateFileA(path.c_str(), access, kShareAll, nullptr, CREATE_NEW, kFlags, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & kNotAFile) != 0) {
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (links != nullptr) {
        *links = info.nNumberOfLinks;
    }
    return file;
}

// A temporary file of its own: CREATE_NEW refuses whatever is already at the name (a planted
// file, a hard link to one elsewhere, a pipe), and another name is tried.
HANDLE create_temporary(const std::string& prefix, std::string& name) {
    static LONG counter = 0;
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        name = prefix + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(InterlockedIncrement(&counter)) + ".tmp";
        HANDLE file = open_regular(name, GENERIC_WRITE, Create::Always);
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE ||
            (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

bool write_all(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(size);
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

// A file marked read-only: its owner asked for it to stay as it is.
bool read_only(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string join(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && !is_separator(path.back())) {
        path += '\\';
    }
    return path.append(name);
}

bool is_directory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t max) {
    HANDLE file = open_regular(path, GENERIC_READ, Create::No);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> result;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) <= max) {
        std::vector<std::uint8_t> bytes(max + 1);
        std::size_t got = 0;
        DWORD n = 1;
        bool failed = false;
        while (n > 0 && got < bytes.size() && !failed) {
            failed = !ReadFile(file, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n,
                               nullptr);
            got += failed ? 0 : n;
        }
        if (!failed && got <= max) {
            bytes.resize(got);
            result = std::move(bytes);
        }
    }
    CloseHandle(file);
    return result;
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    constexpr DWORD kNotAFile =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & kNotAFile) != 0) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32U) | data.nFileSizeLow;
}

bool is_link(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool remove_file(const std::string& path) {
    return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool rename_file(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool replace_file(const std::string& temp_prefix, const std::string& path,
                  std::span<const std::uint8_t> bytes, int pause_ms) {
    if (read_only(path)) {
        return false;
    }
    std::string temp;
    HANDLE file = create_temporary(temp_prefix, temp);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::size_t half = pause_ms > 0 ? bytes.size() / 2 : bytes.size();
    bool written = write_all(file, bytes.data(), half);
    if (pause_ms > 0) {
        Sleep(static_cast<DWORD>(pause_ms));
    }
    written = written && write_all(file, bytes.data() + half, bytes.size() - half) &&
              FlushFileBuffers(file);
    const bool closed = CloseHandle(file) != 0;
    if (!written || !closed ||
        !MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

bool append_line(const std::string& path, std::string_view line) {
    DWORD links = 0;
    HANDLE file = open_regular(path, FILE_APPEND_DATA, Create::IfMissing, &links);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A second name (a hard link) may be a file outside the directory.
    bool ok = links == 1;
    if (ok) {
        std::string text(line);
        text += '\n';
        ok = write_all(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    return CloseHandle(file) != 0 && ok;
}

DirLock::DirLock(const std::string& path) {
    HANDLE file = open_regular(path, GENERIC_READ | GENERIC_WRITE, Create::IfMissing);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    // Byte 0, as the POSIX side locks it: under Wine this lock and a native process's fcntl
    // lock wait for one another.
    OVERLAPPED range{};
    held_ = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range) != 0;
}

DirLock::DirLock(const std::string& path, int wait_ms) {
    HANDLE file = open_regular(path, GENERIC_READ | GENERIC_WRITE, Create::IfMissing);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    constexpr int kRetryMs = 5;
    for (int waited = 0;; waited += kRetryMs) {
        OVERLAPPED range{};
        held_ = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &range) != 0;
        if (held_ || waited >= wait_ms) {
            return;
        }
        Sleep(kRetryMs);
    }
}

DirLock::~DirLock() {
    if (handle_ == -1) {
        return;
    }
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (held_) {
        OVERLAPPED range{};
        UnlockFileEx(file, 0, 1, 0, &range);
    }
    CloseHandle(file);
}

std::optional<std::string> environment(const char* name) {
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::string value(size, '\0');
    const DWORD got = GetEnvironmentVariableA(name, value.data(), size);
    value.resize(got < size ? got : 0);
    return value;
}

long long process_id() {
    return static_cast<long long>(GetCurrentProcessId());
}

std::string utc_now() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char text[80] = {};
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

}  // namespace simbench::files
