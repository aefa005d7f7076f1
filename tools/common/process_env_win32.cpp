/*
 * Gives the tools environment variables, the process id and file helpers through the Win32 ANSI
 * calls, and turns a checked file handle into a C stream whose owner has only to call fclose.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "tools/common/process_env.h"

namespace cli {

std::optional<std::string> environment_value(const char* name) {
    char value[MAX_PATH];
    // On success the length leaves out the terminating null. For a value that does not fit it is
    // the size needed instead, and the buffer must then not be read.
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) {
        return std::nullopt;
    }
    return std::string(value, length);
}

void set_environment_value(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.c_str());
}

long process_id() {
    return static_cast<long>(GetCurrentProcessId());
}

std::string make_temporary_file(const char* stem) {
    char dir[MAX_PATH];
    char path[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof dir, dir);
    // The 0 makes GetTempFileNameA pick a unique name and create the file itself, so the name is
    // already taken when it is returned. It uses at most the first three characters of stem.
    if (length == 0 || length >= sizeof dir || GetTempFileNameA(dir, stem, 0, path) == 0) {
        return {};
    }
    return path;
}

void remove_file(const std::string& path) {
    DeleteFileA(path.c_str());
}

std::FILE* open_regular_file(const std::string& path) {
    // Opened as itself (a reparse point is not followed), and kept only when it is a file on a
    // disk: under Wine a FIFO opens without waiting and shows as a pipe.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // Ownership moves here: once _open_osfhandle succeeds, the descriptor owns the handle. Until
    // then a failure must call CloseHandle, afterwards _close, and never both.
    const int fd = GetFileType(handle) == FILE_TYPE_DISK &&
                           GetFileInformationByHandle(handle, &info) &&
                           (info.dwFileAttributes & kNotAFile) == 0
                       ? _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY)
                       : -1;
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    // From here the stream owns the descriptor, so fclose releases all three layers.
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        _close(fd);  // closes the handle too
    }
    return file;
}

}  // namespace cli
