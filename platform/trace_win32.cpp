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

namespace {

using FileTypeCall = DWORD(WINAPI*)(HANDLE);
using FileInformationCall = BOOL(WINAPI*)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);

// A kernel32 call looked up at run time, so that the library's import table stays as it is.
template <typename Call>
Call kernel_call(const char* name) {
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel == nullptr
               ? nullptr
               : reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

// A file on a disk with a single name, opened as itself rather than the target of a reparse
// point: a pipe (under Wine, a FIFO), a device, a link or a second name is not the trace file.
bool plain_file(HANDLE file) {
    const auto file_type = kernel_call<FileTypeCall>("GetFileType");
    const auto file_information = kernel_call<FileInformationCall>("GetFileInformationByHandle");
    BY_HANDLE_FILE_INFORMATION info{};
    return file_type != nullptr && file_information != nullptr &&
           file_type(file) == FILE_TYPE_DISK && file_information(file, &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && info.nNumberOfLinks == 1;
}

// The trace file, opened to append (FILE_APPEND_DATA alone: every write goes to the end, so
// each line is one append). A missing file is made with CREATE_NEW, which never follows a
// dangling link to make its target.
HANDLE open_trace_file(const char* target) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file =
        CreateFileA(target, FILE_APPEND_DATA, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file = CreateFileA(target, FILE_APPEND_DATA, kShare, nullptr, CREATE_NEW, kFlags, nullptr);
    }
    if (file != INVALID_HANDLE_VALUE && !plain_file(file)) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

void append_line(const char* target, const TraceText& line) {
    const DWORD saved = GetLastError();
    char text[kTraceLineSize];
    std::memcpy(text, line.c_str(), line.size());
    text[line.size()] = '\n';
    text[line.size() + 1] = '\0';
    if (std::strcmp(target, "debug") == 0) {
        OutputDebugStringA(text);
    } else {
        const HANDLE file = open_trace_file(target);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, text, static_cast<DWORD>(line.size() + 1), &written, nullptr);
            CloseHandle(file);
        }
    }
    SetLastError(saved);
}

}  // namespace platform::trace_os
