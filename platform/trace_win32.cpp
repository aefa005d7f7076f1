#include <windows.h>

#include <cstring>

#include "platform/trace.h"

namespace platform::trace_os {

bool read_variable(const char* name, char* out, std::size_t size) {
    // GetEnvironmentVariableA reads the process's own block: no system call.
    const DWORD length = GetEnvironmentVariableA(name, out, static_cast<DWORD>(size));
    return length > 0 && length < size;
}

void add_stamp_and_pid(TraceText& line) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    line.padded(now.wYear, 4).add("-").padded(now.wMonth, 2).add("-").padded(now.wDay, 2);
    line.add("T").padded(now.wHour, 2).add(":").padded(now.wMinute, 2).add(":");
    line.padded(now.wSecond, 2).add(".").padded(now.wMilliseconds, 3).add(" ");
    line.number(static_cast<long long>(GetCurrentProcessId()));
}

void append_line(const char* target, const TraceText& line) {
    const DWORD saved = GetLastError();
    char text[kTraceLineSize];
    std::memcpy(text, line.c_str(), line.size());
    text[line.size()] = '\n';
    text[line.size() + 1] = '\0';
    if (std::strcmp(target, "debug") == 0) {
        OutputDebugStringA(text);
    } else {
        // FILE_APPEND_DATA alone: every write goes to the end, so each line is one append.
        const HANDLE file =
            CreateFileA(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, text, static_cast<DWORD>(line.size() + 1), &written, nullptr);
            CloseHandle(file);
        }
    }
    SetLastError(saved);
}

}  // namespace platform::trace_os
