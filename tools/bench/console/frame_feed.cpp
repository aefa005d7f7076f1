/*
 * Turns the simulator's log entries into numbered JSON rows. add() first lets expire() report
 * waits that have run out, then passes the entry's bytes to the decoder, renders each frame with
 * frame_json() and stores it through keep(), which numbers the row and drops the oldest. since()
 * reads the stored rows back for a reader that knows the last number it saw. One decoder serves
 * all entries, so a reply can be matched with a request from an earlier entry.
 */
#include "tools/bench/console/frame_feed.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace fee_bench::console {
namespace {

using Json = nlohmann::json;

// The text is four characters and a terminator, such as 0x0A for 10, so the buffer of eight cannot
// cut it short.
std::string code_text(std::uint8_t code) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", code);
    return text.data();
}

Json check_json(const decoder::ByteCheck& check) {
    return {{"expected", code_text(check.expected)},
            {"found", code_text(check.found)},
            {"ok", check.ok()}};
}

Json field_json(const decoder::DecodedField& field) {
    Json value;
    switch (field.kind) {
        case decoder::FieldKind::Number:
            value = field.number;
            break;
        case decoder::FieldKind::Bytes:
            value = sim::hex(field.bytes);
            break;
        case decoder::FieldKind::List:
            value = Json::array();
            for (const decoder::DecodedBytes& item : field.list) {
                value.push_back(sim::hex(item));
            }
            break;
    }
    return {{"name", field.name}, {"value", value}};
}

// A reply that came after the host gave up, or answers another request than the host's: the
// checks may pass, but the host was misled or never saw it.
void add_pairing(const decoder::DecodedFrame& f, Json& row) {
    row["late"] = f.late;
    row["answers_earlier"] = f.answers_earlier;
    // Null rather than left out when no request was matched, so a reader finds the key either way.
    row["answered_index"] = f.answered_index ? Json(*f.answered_index) : Json(nullptr);
    Json warnings = Json::array();
    if (f.late) {
        warnings.push_back("late: the host gave up at " +
                           std::to_string(decoder::kHostWaitUs / 1000) + " ms");
    }
    if (f.answers_earlier) {
        warnings.push_back(f.answered_index ? "answers an earlier request (index " +
                                                  std::to_string(*f.answered_index) + ")"
                                            : std::string("answers an earlier request"));
    }
    row["warnings"] = warnings;
}

std::int64_t micros(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

}  // namespace

Json frame_json(const decoder::DecodedFrame& f) {
    // These are the values a row keeps when its frame has no such part; ok stays false unless a
    // whole frame has the verdict Ok.
    Json row = {{"direction", decoder::direction_name(f.direction)},
                {"kind", decoder::kind_name(f.kind)},
                {"hex", sim::hex(f.raw)},
                {"length", f.raw.size()},
                {"command", nullptr},
                {"fields", Json::array()},
                {"checks", nullptr},
                {"verdict", nullptr},
                {"ok", false},
                {"reply_ms", nullptr},
                {"note", f.note}};
    // A missing reply has no bytes to show, yet its row still names the command. The addresses
    // below need a real header.
    if (f.has_header || f.kind == decoder::DecodedKind::NoReply) {
        row["command"] = {{"code", code_text(f.code)}, {"name", decoder::command_name(f)}};
    }
    if (f.has_header) {
        row["to"] = code_text(f.to);
        row["from"] = code_text(f.from);
    }
    for (const decoder::DecodedField& field : f.fields) {
        row["fields"].push_back(field_json(field));
    }
    if (f.kind == decoder::DecodedKind::Frame) {
        row["checks"] = {
            {"x", check_json(f.x)}, {"s", check_json(f.s)}, {"end", check_json(f.end)}};
        row["verdict"] = ventrix::verdict_name(f.verdict);
        row["ok"] = f.verdict == ventrix::FrameVerdict::Ok;
    } else if (f.kind == decoder::DecodedKind::NoReply) {
        row["verdict"] = f.note;
    } else {
        row["verdict"] = f.kind == decoder::DecodedKind::Cut ? "cut short" : "noise";
    }
    if (f.reply_after_us) {
        // Divided as a double to keep the fraction: 1500 microseconds become 1.5.
        row["reply_ms"] = static_cast<double>(*f.reply_after_us) / 1000.0;
    }
    add_pairing(f, row);
    return row;
}

Json FrameFeed::keep(Json row) {
    // Numbers start at 1 and are not reused: neither the trimming below nor clear() touches the
    // counter, so the last number a reader saw stays a valid place to go on from. The number is
    // set before the row is stored, so the stored row and the returned one both carry it.
    row["seq"] = next_seq_++;
    rows_.push_back(row);
    while (rows_.size() > keep_) {
        rows_.pop_front();
    }
    return row;
}

std::vector<Json> FrameFeed::add(const sim::LogEntry& entry) {
    const std::int64_t at = micros(entry.at);
    // Comes before the entry itself, so that a wait which ended earlier gets a lower number than
    // the entry that follows it.
    std::vector<Json> out = expire(entry.at);
    if (entry.direction == sim::Direction::Note) {
        // A note skips the decoder but takes its number from the same sequence, which keeps it in
        // its place among the frames.
        out.push_back(keep({{"direction", "note"}, {"text", entry.text}, {"at_us", at}}));
        return out;
    }
    // Every entry holds whole transmissions: what the simulator read as one request (or
    // rejected), or everything it sent as one reply. Nothing of it waits for more bytes.
    const auto direction = entry.direction == sim::Direction::Reply
                               ? decoder::FrameDirection::Reply
                               : decoder::FrameDirection::Request;
    std::vector<decoder::DecodedFrame> frames = decoder_.feed(direction, entry.bytes, at);
    // Ends the entry here, so that bytes left over from it do not run into the next entry's.
    for (decoder::DecodedFrame& f : decoder_.flush(direction)) {
        frames.push_back(std::move(f));
    }
    for (const decoder::DecodedFrame& f : frames) {
        Json row = frame_json(f);
        // A wait the host gave up on is shown at the moment it did.
        row["at_us"] = f.kind == decoder::DecodedKind::NoReply ? f.start_us.value_or(at) : at;
        // Rejected bytes were decoded as a request above; this key is what sets their rows apart.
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
        Json row = frame_json(f);
        // The decoder's own start time wins when it has one, because expire() may be called some
        // while after the wait ended.
        row["at_us"] = f.start_us.value_or(at);
        out.push_back(keep(std::move(row)));
    }
    return out;
}

Json FrameFeed::since(std::uint64_t after, std::size_t limit) const {
    Json out = Json::array();
    // Walks back from the newest row and stops at the first number not above after, which works
    // because numbers rise along the deque. With rows 1 to 5, an after of 2 and a limit of 2 give
    // 5 and 4; row 3 is left out, so a tight limit costs the older rows.
    for (auto it = rows_.rbegin(); it != rows_.rend() && out.size() < limit; ++it) {
        if ((*it)["seq"].get<std::uint64_t>() <= after) {
            break;
        }
        out.push_back(*it);
    }
    return out;
}

}  // namespace fee_bench::console
