// The few file operations a bench directory needs, one implementation for POSIX and one for
// Win32 (so the simulated reader under Wine takes Windows paths and Windows locks). Every path
// handed in is one the caller built inside the bench directory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace simbench::files {

// dir and name joined with the platform's separator.
std::string join(std::string_view dir, std::string_view name);

bool is_directory(const std::string& path);

// Every file here is opened without following a symbolic link (a reparse point on Windows) and
// without waiting: a FIFO, a device or a directory where a file is expected is refused, never
// opened for real, so a planted one cannot hang a process or redirect its writes.

// The whole file when it opens as a regular file and holds at most max bytes; nothing
// otherwise.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t max);

// True when something (of any kind) is at path.
bool exists(const std::string& path);
// A symbolic link (Windows: any reparse point), whether or not it leads anywhere.
bool is_link(const std::string& path);

// A file its owner marked to stay as it is (no write permission for anyone; on Windows the
// read-only attribute), which replace_file leaves alone.
bool read_only(const std::string& path);

// The size of the regular file at path; nothing for anything else or nothing at all.
std::optional<std::uint64_t> file_size(const std::string& path);

// True when the file is gone afterwards (or was never there).
bool remove_file(const std::string& path);

// Renames from over to, whatever is at to (a link there is replaced, never followed).
bool rename_file(const std::string& from, const std::string& to);

// Replaces path whole or not at all: writes a new temporary file in the same directory (named
// temp_prefix, a part unique to this process and call, ".tmp"; created anew, never reused),
// flushes it to the disk, renames it over path and flushes the directory. A reader sees the old
// file or the new one, even when this process is killed at any point (a temporary may be left
// then). A read-only file at path (no write permission for anyone) is left as it is: false. A
// test may ask for a pause of pause_ms milliseconds half-way through writing the temporary, to
// kill the process there.
bool replace_file(const std::string& temp_prefix, const std::string& path,
                  std::span<const std::uint8_t> bytes, int pause_ms = 0);

// Appends one line (the newline is added) in a single write to a regular file with no other
// name (a link count of 1), made when missing; false, writing nothing, for anything else.
bool append_line(const std::string& path, std::string_view line);

// An exclusive lock on a lock file, held for the object's life. POSIX takes an open file
// description lock (fcntl) rather than flock: Wine maps LockFileEx onto fcntl locks, so native
// tools and Windows hosts under Wine exclude one another.
class DirLock {
  public:
    // Waits for the lock as long as another process holds it.
    explicit DirLock(const std::string& path);
    // Waits at most wait_ms; busy() tells a lock held elsewhere all that time.
    DirLock(const std::string& path, int wait_ms);
    ~DirLock();
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

    bool held() const { return held_; }
    bool busy() const { return !held_ && handle_ != -1; }

  private:
    std::intptr_t handle_ = -1;
    bool held_ = false;
};

// The value of an environment variable of the process, or nothing when it is unset.
std::optional<std::string> environment(const char* name);

long long process_id();

// The time now in UTC, "2026-12-23T19:07:22.123Z".
std::string utc_now();

}  // namespace simbench::files
