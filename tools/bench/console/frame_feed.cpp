/*
 * Turns simulator log entries into numbered JSON rows, returned to the caller and also kept for
 * since(). Both add() and expire() pass each row through keep(), which alone hands out numbers, so
 * rows_ stays in ascending order of "seq". Nothing here locks: calls from several threads need a
 * lock around them.
 */
#include "tools/bench/console/frame_feed.h"

#include <chrono>

#include "decoder/frame_json.h"

namespace fee_bench::console {
namespace {

using Json = nlohmann::json;

std::int64_t micros(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

}  // namespace

// The row is stored as a copy and returned with its number, so the caller gets it even when the
// trimming drops it at once (a keep_ of 0). Numbers are not reused: with 2000 kept, row 2001
// pushes out row 1.
Json FrameFeed::keep(Json row) {
    row["seq"] = next_seq_++;
    rows_.push_back(row);
    while (rows_.size() > keep_) {
        rows_.pop_front();
    }
    return row;
}

std::vector<Json> FrameFeed::add(const sim::LogEntry& entry) {
    const std::int64_t at = micros(entry.at);
    // Overdue waits come first, so their rows get lower numbers than those of the entry that
    // follows them.
    std::vector<Json> out = expire(entry.at);
    if (entry.direction == sim::Direction::Note) {
        out.push_back(keep({{"direction", "note"}, {"text", entry.text}, {"at_us", at}}));
        return out;
    }
    // Every entry holds whole transmissions: what the simulator read as one request (or
    // rejected), or everything it sent as one reply. Nothing of it waits for more bytes.
    const auto direction = entry.direction == sim::Direction::Reply
                               ? decoder::FrameDirection::Reply
                               : decoder::FrameDirection::Request;
    std::vector<decoder::DecodedFrame> frames = decoder_.feed(direction, entry.bytes, at);
    for (decoder::DecodedFrame& f : decoder_.flush(direction)) {
        frames.push_back(std::move(f));
    }
    for (const decoder::DecodedFrame& f : frames) {
        Json row = decoder::frame_json(f);
        // A wait the host gave up on is shown at the moment it did.
        row["at_us"] = f.kind == decoder::DecodedKind::NoReply ? f.start_us.value_or(at) : at;
        if (entry.direction == sim::Direction::Rejected) {
            row["rejected"] = entry.text;
        }
        out.push_back(keep(std::move(row)));
    }
    return out;
}

std::vector<Json> FrameFeed::expire(std::chrono::system_clock::time_point now) {
    const std::int64_t at = micros(now);
    std::vector<Json> out;
    for (const decoder::DecodedFrame& f : decoder_.expire(at)) {
        Json row = decoder::frame_json(f);
        row["at_us"] = f.start_us.value_or(at);
        out.push_back(keep(std::move(row)));
    }
    return out;
}

// Walks back from the newest and can stop at the first number not above after, as rows_ ascends.
// With rows 1 to 5, after 2 and limit 2 it gives 5 and 4.
Json FrameFeed::since(std::uint64_t after, std::size_t limit) const {
    Json out = Json::array();
    for (auto it = rows_.rbegin(); it != rows_.rend() && out.size() < limit; ++it) {
        if ((*it)["seq"].get<std::uint64_t>() <= after) {
            break;
        }
        out.push_back(*it);
    }
    return out;
}

}  // namespace fee_bench::console
