#include <windows.h>

#include "capture/capture_file.h"
#include "capture/text_fields.h"

namespace capture {
namespace {

ReadOutcome refused(const std::string& path, const std::string& why) {
    ReadOutcome out;
    out.refused = text::join({path, " ", why});
    return out;
}

// The file itself, never a reparse point's target; a pipe, a device or a directory is closed
// again before anything is read (under Wine a FIFO opens without waiting and shows as a pipe).
std::string open_regular(const std::string& path, HANDLE& file) {
    file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return text::join({"cannot be opened (error ", std::to_string(GetLastError()), ")"});
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return "is a symbolic link";
    }
    if (GetFileType(file) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "is not a regular file";
    }
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > kMaxFileBytes) {
        return text::join({"is more than ", std::to_string(kMaxFileBytes >> 20), " MiB"});
    }
    return {};
}

}  // namespace

ReadOutcome read_capture_file(const std::string& path) {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string wrong = open_regular(path, file);
    std::string text;
    if (wrong.empty()) {
        text.resize(static_cast<std::size_t>(GetFileSize(file, nullptr)) + 1);
        std::size_t got = 0;
        DWORD n = 1;
        while (n > 0 && got < text.size()) {
            if (!ReadFile(file, text.data() + got, static_cast<DWORD>(text.size() - got), &n,
                          nullptr)) {
                wrong = text::join({"cannot be read (error ", std::to_string(GetLastError()), ")"});
                break;
            }
            got += n;
        }
        if (wrong.empty() && got == text.size()) {
            wrong = "grew while it was read";
        }
        text.resize(got);
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!wrong.empty()) {
        return refused(path, wrong);
    }
    return read_capture(text);
}

// The monitor, the one writer of capture files, runs on Linux only.
std::unique_ptr<CaptureFile> CaptureFile::create(const std::string& path, std::string& why) {
    why = text::join({path, ": captures are written on Linux only"});
    return nullptr;
}

CaptureFile::~CaptureFile() = default;

bool CaptureFile::write(std::string_view) {
    return false;
}

}  // namespace capture
