// Capture files on disk. A capture is read only from a regular file that is itself (never
// through a symbolic link), is never waited on (a FIFO or a device is refused without being
// read), and is read whole, at most kMaxFileBytes, before anything is served. It is written as
// the bench writes its files: never through a link, never into a FIFO or a device, never over a
// file of another kind, one with a second name or one that is not a capture.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "capture/capture_text.h"

namespace capture {

// The file's capture, or why it is refused (line 0 for the file as a whole).
ReadOutcome read_capture_file(const std::string& path);

// A capture being written, line after line, each line reaching the file as it is written.
class CaptureFile {
  public:
    // Makes path, or empties the earlier capture there; nullptr with the reason in why when path
    // is a link, a FIFO, a device, a directory, a file with another name or a file that is not a
    // capture. POSIX only: elsewhere it says so.
    static std::unique_ptr<CaptureFile> create(const std::string& path, std::string& why);
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // False once a write has failed (the disk is full): nothing more is written.
    bool write(std::string_view text);
    // False the first time it is asked after a write failed, true ever after: for saying so once.
    bool told() { return std::exchange(told_, failed_); }

  private:
    explicit CaptureFile(int fd) : fd_(fd) {}
    int fd_ = -1;
    bool failed_ = false;
    bool told_ = false;
};

}  // namespace capture
