#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/capture_file.h"
#include "capture/text_fields.h"

namespace capture {
namespace {

constexpr int kNoWaitNoLink = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

std::string what_is_wrong(int fd, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
        return "is not a regular file";
    }
    if (st.st_nlink != 1) {
        return "has another name (a hard link)";
    }
    // A file of another kind is not emptied: only an earlier capture.
    std::string head(kVersionLine.size(), '\0');
    if (st.st_size > 0 &&
        (::pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) ||
         head != kVersionLine)) {
        return "is not a capture";
    }
    return {};
}

// Why open failed, in words a person at the bench reads.
std::string open_failure(int error) {
    if (error == ELOOP) {
        return "is a symbolic link";
    }
    if (error == ENXIO || error == EISDIR) {
        return "is not a regular file";
    }
    return text::join({"cannot be opened: ", std::strerror(error)});
}

ReadOutcome refused(const std::string& path, const std::string& why) {
    ReadOutcome out;
    out.refused = text::join({path, " ", why});
    return out;
}

}  // namespace

ReadOutcome read_capture_file(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | kNoWaitNoLink);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return refused(path, open_failure(errno));
    }
    struct stat st {};
    std::string wrong = ::fstat(fd, &st) != 0 ? "cannot be read" : std::string();
    if (wrong.empty() && !S_ISREG(st.st_mode)) {
        wrong = "is not a regular file";
    } else if (wrong.empty() && static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        wrong = text::join({"is more than ", std::to_string(kMaxFileBytes >> 20), " MiB"});
    }
    std::string text;
    if (wrong.empty()) {
        // One byte more than its size tells a file that grew while it was read.
        text.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        ssize_t n = 1;
        while (n != 0 && got < text.size()) {
            n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                wrong = text::join({"cannot be read: ", std::strerror(errno)});
                break;
            }
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        if (wrong.empty() && got == text.size()) {
            wrong = "grew while it was read";
        }
        text.resize(got);
    }
    ::close(fd);
    if (!wrong.empty()) {
        return refused(path, wrong);
    }
    return read_capture(text);
}

std::unique_ptr<CaptureFile> CaptureFile::create(const std::string& path, std::string& why) {
    bool made = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kNoWaitNoLink, 0644);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = ::open(path.c_str(), O_RDWR | kNoWaitNoLink);
    }
    if (fd < 0) {
        why = text::join({path, " ", open_failure(errno)});
        return nullptr;
    }
    struct stat st {};
    std::string wrong = ::fstat(fd, &st) != 0 ? "cannot be examined" : what_is_wrong(fd, st);
    const int status = ::fcntl(fd, F_GETFL);
    // Emptied only once it is known to be a regular file of its own.
    if (wrong.empty() && (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
                          (!made && ::ftruncate(fd, 0) != 0))) {
        wrong = text::join({"cannot be written: ", std::strerror(errno)});
    }
    if (!wrong.empty()) {
        ::close(fd);
        if (made) {
            ::unlink(path.c_str());
        }
        why = text::join({path, " ", wrong, ": not written"});
        return nullptr;
    }
    return std::unique_ptr<CaptureFile>(new CaptureFile(fd));
}

CaptureFile::~CaptureFile() {
    ::close(fd_);
}

bool CaptureFile::write(std::string_view text) {
    while (!failed_ && !text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        failed_ = n <= 0;
        text.remove_prefix(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return !failed_;
}

}  // namespace capture
