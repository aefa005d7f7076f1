// The console's hold on the reader's bench directory: what it shows of it and the changes the
// page and the API make to it, each under the directory's lock like any other process's.
// Names from a request are checked before anything is opened; an ApiError says what was wrong.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/bench/bench_dir.h"

namespace bench {

class ReaderSide {
  public:
    // The most recent host calls the state carries, and the most of the call log read for them.
    static constexpr std::size_t kCallsShown = 200;
    static constexpr std::size_t kCallLogTail = std::size_t{64} * 1024;
    static constexpr std::size_t kMaxImages = 500;
    // The longest a change waits for another process to let go of the bench directory.
    static constexpr int kLockWaitMs = 2000;

    // Throws std::runtime_error when dir is no directory.
    explicit ReaderSide(const std::string& dir);

    nlohmann::json state() const;
    nlohmann::json cards() const;
    nlohmann::json card(const std::string& name) const;

    void set_plugged(bool plugged) const;
    void place(const std::string& name) const;
    void take_off() const;
    // A card as delivered; a random UID when none is given. Returns its summary.
    nlohmann::json create(const std::string& name, bool is4k,
                          const std::optional<std::string>& uid) const;

    // Changes whenever a file of the directory does (names, sizes, modification times).
    std::string signature() const;

  private:
    std::vector<std::string> image_names() const;
    nlohmann::json calls() const;
    int lock_wait_ms() const;
    // Throws ApiError 503 when another process held the lock for all of the wait.
    void refuse_if_busy(const simbench::BenchDir::Lock& lock) const;

    simbench::BenchDir dir_;
    mutable std::mutex busy_mutex_;  // guards busy_seen_
    mutable std::optional<std::chrono::steady_clock::time_point> busy_seen_;
};

}  // namespace bench
