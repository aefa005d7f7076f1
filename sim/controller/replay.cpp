#include "sim/controller/replay.h"

#include <algorithm>

#include "capture/capture_text.h"
#include "sim/controller/frame_log.h"

namespace sim {
namespace {

template <typename E>
struct Named {
    E value;
    std::string_view name;
};

constexpr Named<ReplayTiming> kTimings[] = {
    {ReplayTiming::Recorded, "recorded"},
    {ReplayTiming::Immediate, "immediate"},
    {ReplayTiming::Paced, "paced"},
};
constexpr Named<UnmatchedPolicy> kPolicies[] = {
    {UnmatchedPolicy::Model, "model"},
    {UnmatchedPolicy::Silence, "silence"},
};

template <typename E, std::size_t N>
std::optional<E> by_name(const Named<E> (&table)[N], std::string_view text) {
    for (const Named<E>& row : table) {
        if (row.name == text) {
            return row.value;
        }
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
std::string_view name_of(const Named<E> (&table)[N], E value) {
    for (const Named<E>& row : table) {
        if (row.value == value) {
            return row.name;
        }
    }
    return {};
}

// Bytes that differ position by position, the longer one's extra bytes included.
std::size_t distance(const Bytes& a, const Bytes& b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t d = std::max(a.size(), b.size()) - common;
    for (std::size_t i = 0; i < common; ++i) {
        d += a[i] != b[i] ? 1 : 0;
    }
    return d;
}

std::size_t first_difference(const Bytes& a, const Bytes& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return i;
}

std::string key(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string unmatched_note(const UnmatchedRequest& u) {
    std::string note = "replay: unmatched request " + hex(u.request);
    if (!u.nearest) {
        return note + "; the capture holds no request";
    }
    if (u.used_up) {
        return note + "; every reply recorded for it is used (exchange " +
               std::to_string(*u.nearest + 1) + " was its last)";
    }
    return note + "; nearest recorded: exchange " + std::to_string(*u.nearest + 1) + " " +
           hex(u.nearest_request) + ", first difference at byte " + std::to_string(u.differs_at);
}

}  // namespace

std::optional<ReplayTiming> parse_replay_timing(std::string_view text) {
    return by_name(kTimings, text);
}

std::string_view replay_timing_name(ReplayTiming timing) {
    return name_of(kTimings, timing);
}

std::optional<UnmatchedPolicy> parse_unmatched_policy(std::string_view text) {
    return by_name(kPolicies, text);
}

std::string_view unmatched_policy_name(UnmatchedPolicy policy) {
    return name_of(kPolicies, policy);
}

Replayer::Replayer(ReplayPlan plan) : plan_(std::move(plan)) {
    for (const RecordedExchange& e : plan_.exchanges) {
        queues_[key(e.request)].exchanges.push_back(e.index);
    }
}

void Replayer::rewind() {
    for (auto& [request, queue] : queues_) {
        queue.used = 0;
    }
    replayed_ = 0;
    position_.reset();
    unmatched_ = 0;
    recent_.clear();
}

ReplayAnswer Replayer::answer(const Bytes& sent) {
    Bytes request = sent;
    if (plan_.mask_key) {
        // A mask of its own for each request: list entries need no memory of earlier serials
        // (that is for records in replies), so nothing grows with the serials a host sends.
        capture::CardMask(*plan_.mask_key)
            .mask_frame(decoder::FrameDirection::Request, request, decoder::DecodedKind::Frame);
    }
    ReplayAnswer out;
    const auto found = queues_.find(key(request));
    if (found == queues_.end() || found->second.used == found->second.exchanges.size()) {
        UnmatchedRequest u = unmatched_request(request, found != queues_.end());
        out.note = unmatched_note(u);
        ++unmatched_;
        if (recent_.size() == kRecentUnmatched) {
            recent_.erase(recent_.begin());
        }
        recent_.push_back(u);
        out.unmatched = std::move(u);
        return out;
    }
    Queue& queue = found->second;
    const RecordedExchange& e = plan_.exchanges[queue.exchanges[queue.used++]];
    ++replayed_;
    position_ = e.index;
    out.exchange = &e;
    if (plan_.timing == ReplayTiming::Recorded || e.reply.empty()) {
        out.runs = e.reply;
    } else {
        // At once (or at the line rate) the pieces a reply came in make no difference to the
        // host, beyond costing a write each: one run.
        out.runs.push_back({});
        for (const TimedRun& run : e.reply) {
            out.runs.front().bytes.insert(out.runs.front().bytes.end(), run.bytes.begin(),
                                          run.bytes.end());
        }
    }
    out.note = "replay: exchange " + std::to_string(e.index + 1) + " of " +
               std::to_string(plan_.exchanges.size()) + ", recorded at " +
               capture::format_time(e.request_us) +
               (e.reply.empty() ? " s: no reply, as recorded" : " s");
    return out;
}

UnmatchedRequest Replayer::unmatched_request(const Bytes& request, bool used_up) const {
    UnmatchedRequest u{request, std::nullopt, {}, 0, used_up};
    if (used_up) {
        u.nearest = queues_.find(key(request))->second.exchanges.back();
        u.nearest_request = request;
        u.differs_at = request.size();
        return u;
    }
    std::size_t best = 0;
    for (const auto& [recorded, queue] : queues_) {
        const Bytes bytes(recorded.begin(), recorded.end());
        const std::size_t d = distance(request, bytes);
        const std::size_t first = queue.exchanges.front();
        // The closest bytes; of equals, the one recorded first.
        if (!u.nearest || d < best || (d == best && first < *u.nearest)) {
            best = d;
            u.nearest = first;
            u.nearest_request = bytes;
        }
    }
    if (u.nearest) {
        u.differs_at = first_difference(request, u.nearest_request);
    }
    return u;
}

ReplayStatus Replayer::status() const {
    ReplayStatus s;
    s.source = plan_.source;
    s.timing = plan_.timing;
    s.unmatched_policy = plan_.unmatched;
    s.exchanges = plan_.exchanges.size();
    s.replayed = replayed_;
    s.position = position_;
    s.position_us = position_ ? plan_.exchanges[*position_].request_us : 0;
    s.unmatched = unmatched_;
    s.recent_unmatched = recent_;
    return s;
}

}  // namespace sim
