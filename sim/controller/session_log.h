// The record of what went over the line this run: the latest kCapacity entries kept in memory
// for tests and tools (a simulator left serving for a week keeps a log of bounded size, as the
// simulated reader does), and every entry written as it happens to the hex text log when there
// is one. Not synchronised: the controller holds its lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "sim/controller/frame_log.h"

namespace sim {

class SessionLog {
  public:
    static constexpr std::size_t kCapacity = 4096;

    // on_entry sees every entry as it is made.
    explicit SessionLog(std::function<void(const LogEntry&)> on_entry = {})
        : on_entry_(std::move(on_entry)) {}
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // Starts the text log at path: appended to an existing regular file, made when missing.
    // Throws PathRefused, leaving the path as it was, for anything else there (a link of
    // either kind, a FIFO, a device, a directory) and for the file kept_state names (the
    // simulator's state); std::system_error when it cannot be opened.
    void open_file(const std::string& path, const std::string& kept_state = {});

    // Stamps an entry that has no time yet with now; drops the oldest kept beyond kCapacity.
    void record(LogEntry entry);
    // Oldest first.
    const std::deque<LogEntry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }
    // The bytes of the last frame that went in direction; empty when there is none.
    Bytes last_frame(Direction direction) const;
    // Whether a request with this command code is logged at entry from or later.
    bool has_request(std::uint8_t command, std::size_t from) const;

  private:
    std::function<void(const LogEntry&)> on_entry_;
    std::deque<LogEntry> entries_;
    std::FILE* file_ = nullptr;
};

}  // namespace sim
