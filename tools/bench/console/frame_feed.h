// The console's frame log: the simulator's log entries decoded by the one frame decoder
// into the one decoded-frame shape (decoder/frame_json.h), each row numbered and timed,
// the most recent kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include <nlohmann/json.hpp>

#include "decoder/frame_decoder.h"
#include "sim/controller/frame_log.h"

namespace fee_bench::console {

class FrameFeed {
  public:
    static constexpr std::size_t kDefaultKeep = 2000;
    explicit FrameFeed(std::size_t keep = kDefaultKeep) : keep_(keep) {}

    // Decodes one entry; returns the rows it makes (a frame can end in several pieces).
    std::vector<nlohmann::json> add(const sim::LogEntry& entry);
    // The host's wait with nothing back, once its time is up at now: a row of its own, even
    // when no entry follows.
    std::vector<nlohmann::json> expire(std::chrono::system_clock::time_point now);
    // Rows with a number above `after`, newest first, at most limit of them.
    nlohmann::json since(std::uint64_t after, std::size_t limit) const;
    std::uint64_t last_seq() const { return next_seq_ - 1; }
    void clear() { rows_.clear(); }

  private:
    nlohmann::json keep(nlohmann::json row);

    decoder::FrameDecoder decoder_;
    std::deque<nlohmann::json> rows_;
    std::size_t keep_;
    std::uint64_t next_seq_ = 1;
};

}  // namespace fee_bench::console
