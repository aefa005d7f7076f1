#include <windows.h>

#include <cstdio>

#include "tools/common/process_env.h"

namespace cli {

std::optional<std::string> environment_value(const char* name) {
    char value[MAX_PATH];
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
    if (length == 0 || length >= sizeof dir || GetTempFileNameA(dir, stem, 0, path) == 0) {
        return {};
    }
    return path;
}

void remove_file(const std::string& path) {
    DeleteFileA(path.c_str());
}

}  // namespace cli
