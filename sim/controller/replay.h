// Serving a recorded line: each request gets the reply that followed the same request bytes in
// the capture, a request that repeats the recorded replies in their order, and whatever went
// wrong on the recorded line (silence, a cut, noise, a late reply, a wrong check byte) happens
// again, since those are just the recorded bytes and times. Pure: the serve loop sends what it
// is told, and keeps the matcher under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "capture/card_mask.h"
#include "sim/controller/replay_exchanges.h"

namespace sim {

// When a replayed reply goes out: each run at its recorded offset, or its runs joined at once,
// or joined at the line rate.
enum class ReplayTiming : std::uint8_t { Recorded, Immediate, Paced };
// What a request the capture holds no reply for gets: the model's answer, or none.
enum class UnmatchedPolicy : std::uint8_t { Model, Silence };

std::optional<ReplayTiming> parse_replay_timing(std::string_view text);
std::string_view replay_timing_name(ReplayTiming timing);
std::optional<UnmatchedPolicy> parse_unmatched_policy(std::string_view text);
std::string_view unmatched_policy_name(UnmatchedPolicy policy);

// What to replay, as the command line gives it.
struct ReplayPlan {
    std::string source;  // the capture's file name, for the log and the console
    std::vector<RecordedExchange> exchanges;
    ReplayTiming timing = ReplayTiming::Recorded;
    UnmatchedPolicy unmatched = UnmatchedPolicy::Model;
    // The key a masked capture was made with: the host at the desk sends the real card serials,
    // so its requests are masked alike before they are matched.
    std::optional<capture::MaskKey> mask_key;
};

// A request the capture held no reply for, with the recorded request nearest to it.
struct UnmatchedRequest {
    Bytes request;
    std::optional<std::size_t> nearest;  // its exchange; none when the capture holds no request
    Bytes nearest_request;
    std::size_t differs_at = 0;  // the first byte that differs from the nearest
    bool used_up = false;        // the same bytes were recorded, and all their replies are used
};

struct ReplayAnswer {
    const RecordedExchange* exchange = nullptr;  // the recorded exchange; none when unmatched
    std::vector<TimedRun> runs;                  // what to send, in order (empty: nothing)
    std::optional<UnmatchedRequest> unmatched;
    std::string note;  // for the log
};

struct ReplayStatus {
    std::string source;
    ReplayTiming timing = ReplayTiming::Recorded;
    UnmatchedPolicy unmatched_policy = UnmatchedPolicy::Model;
    std::size_t exchanges = 0;                       // in the capture
    std::size_t replayed = 0;                        // exchanges used so far
    std::optional<std::size_t> position;             // the last exchange replayed
    std::int64_t position_us = 0;                    // when it was recorded
    std::size_t unmatched = 0;                       // requests answered from no exchange
    std::vector<UnmatchedRequest> recent_unmatched;  // the latest, at most kRecentUnmatched
    std::size_t left() const { return exchanges - replayed; }
};

class Replayer {
  public:
    static constexpr std::size_t kRecentUnmatched = 32;

    explicit Replayer(ReplayPlan plan);

    // The reply for this request, the next recorded one for its bytes (masked first, with the
    // plan's mask key); unmatched otherwise.
    ReplayAnswer answer(const Bytes& request);
    ReplayStatus status() const;
    UnmatchedPolicy unmatched_policy() const { return plan_.unmatched; }
    ReplayTiming timing() const { return plan_.timing; }
    // Back to the start of the capture.
    void rewind();

  private:
    UnmatchedRequest unmatched_request(const Bytes& request, bool used_up) const;

    ReplayPlan plan_;
    // Each distinct request's exchanges in order, and how many of them are used.
    struct Queue {
        std::vector<std::size_t> exchanges;
        std::size_t used = 0;
    };
    std::unordered_map<std::string, Queue> queues_;  // keyed by the request's bytes
    std::size_t replayed_ = 0;
    std::optional<std::size_t> position_;
    std::size_t unmatched_ = 0;
    std::vector<UnmatchedRequest> recent_;
};

}  // namespace sim
