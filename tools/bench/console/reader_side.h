// The console's hold on the reader's bench directory: what it shows of it and the changes the
// page and the API make to it, each under the directory's lock like any other process's.
// Names from a request are checked before anything is opened; an ApiError says what was wrong.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/bench/bench_dir.h"
#include "tools/bench/console/card_index.h"

namespace fee_bench::console {

class ReaderSide {
  public:
    // The most recent host calls the state carries, and the most of the call log read for them.
    static constexpr std::size_t kCallsShown = 200;
    static constexpr std::size_t kCallLogTail = std::size_t{64} * 1024;
    static constexpr std::size_t kMaxImages = 500;
    static constexpr std::size_t kMaxPlannedFaults = 64;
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

    // A card from an image's bytes (1024 or 4096); an existing one only when replace is set.
    nlohmann::json upload(const std::string& name, const std::vector<std::uint8_t>& image,
                          bool replace) const;
    // The image's bytes as stored.
    std::vector<std::uint8_t> image(const std::string& name) const;
    // Edits of the image itself, as a card tool makes them: any block but block 0 (the UID and
    // the maker's bytes), or a sector trailer's key A, access bytes and key B (each optional).
    nlohmann::json write_block(const std::string& name, int block,
                               const std::vector<std::uint8_t>& bytes) const;
    struct TrailerEdit {
        std::optional<std::vector<std::uint8_t>> key_a, access, key_b;
    };
    nlohmann::json set_keys(const std::string& name, int sector, const TrailerEdit& edit) const;

    // Faults for the reader's next calls (see sim/bench/reader_faults.h), planned in order.
    void plan_fault(const std::string& fault) const;
    void clear_faults() const;

    // Takes in what changed in the directory since the last look; returns a number that
    // differs from the one before whenever a file of it may have changed.
    std::uint64_t refresh() const;

  private:
    simbench::Blocks existing_card(const std::string& name) const;
    void write(const std::string& name, const simbench::Blocks& blocks) const;
    nlohmann::json calls() const;
    int lock_wait_ms() const;
    // Throws ApiError 503 when another process held the lock for all of the wait, 500 when
    // there is no lock to take.
    void check_lock(const simbench::BenchDir::Lock& lock) const;

    simbench::BenchDir dir_;
    mutable CardIndex index_;        // the images listed, kept current as the directory changes
    mutable std::mutex busy_mutex_;  // guards busy_seen_
    mutable std::optional<std::chrono::steady_clock::time_point> busy_seen_;
};

}  // namespace fee_bench::console
