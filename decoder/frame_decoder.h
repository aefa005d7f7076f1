// Turns the bytes seen on a controller line, in either direction and in any pieces, into decoded
// frames: header, command name and payload fields from the command table, both check bytes and
// the end marker verified, and a verdict. Bytes that belong to no frame come out as noise and a
// frame that stops arriving as cut. Pure: no I/O, no clock (times are the caller's).
//
// Requests are delimited by their length byte. Replies are delimited as the host reads them:
// by the reply length the table gives for the request they answer (or, with no request seen, for
// their own command code), and by their length byte only when the command is unknown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <deque>

#include "controller/command_table.h"
#include "controller/frame.h"
#include "controller/read_budget.h"

namespace decoder {

using ventrix::CommandRow;
using ventrix::FrameVerdict;

using DecodedBytes = std::vector<std::uint8_t>;

// How long the host waits for a whole reply before it gives up and goes on.
inline constexpr std::int64_t kHostWaitUs = std::int64_t{ventrix::kReadBudgetMs} * 1000;

enum class FrameDirection : std::uint8_t { Request, Reply };

enum class DecodedKind : std::uint8_t {
    Frame,    // a whole frame (its verdict says whether it checks out)
    Cut,      // the start of a frame that stopped arriving
    Noise,    // bytes that belong to no frame
    NoReply,  // the host waited for a reply and nothing came: no bytes, a note
};

enum class FieldKind : std::uint8_t { Number, Bytes, List };

struct DecodedField {
    std::string name;
    FieldKind kind = FieldKind::Number;
    std::uint32_t number = 0;
    DecodedBytes bytes;
    std::vector<DecodedBytes> list;  // FieldKind::List: e.g. the list entries, 4 bytes each
};

struct ByteCheck {
    std::uint8_t expected = 0;
    std::uint8_t found = 0;
    bool ok() const { return expected == found; }
};

// One thing found on the line. Header fields are valid when has_header (every Frame, and a Cut
// of at least 8 bytes); checks are valid for a Frame only.
struct DecodedFrame {
    DecodedKind kind = DecodedKind::Noise;
    FrameDirection direction = FrameDirection::Request;
    std::optional<std::int64_t> start_us;  // caller's time of the piece with the first byte
    std::optional<std::int64_t> end_us;    // ... and of the piece with the last byte
    DecodedBytes raw;

    bool has_header = false;
    std::uint8_t to = 0;
    std::uint8_t from = 0;
    std::uint8_t code = 0;
    std::uint8_t length_byte = 0;
    const CommandRow* command = nullptr;  // nullptr: a code the controller does not know
    std::size_t expected_size = 0;        // the frame's full size, as it was delimited
    DecodedBytes payload;
    std::vector<DecodedField> fields;
    std::string note;  // what does not fit the command (payload size, length byte)

    ByteCheck x;
    ByteCheck s;
    ByteCheck end;
    FrameVerdict verdict = FrameVerdict::Ok;  // the protocol's checks; a request has no addressee

    std::optional<std::uint8_t> request_code;    // replies: the command the host expects
    std::optional<std::int64_t> reply_after_us;  // replies: first reply byte - last byte of the
                                                 // request it answers

    // Replies, paired with the request they answer: the one whose record index they echo, or
    // else the newest one of their command still unanswered:
    bool late = false;             // it began after the host had given up (kHostWaitUs)
    bool answers_earlier = false;  // it answers a request before the host's latest
    std::optional<std::uint32_t> answered_index;  // that request's record index, if it has one
    std::optional<std::int64_t> answered_at_us;   // the time of that request's last byte
};

const char* direction_name(FrameDirection direction);  // "request", "reply"
const char* kind_name(DecodedKind kind);               // "frame", "cut", "noise"
// The command table's name, or "unknown".
const char* command_name(const DecodedFrame& frame);

// Follows the host's waits and the controller's answers. The host waits for one reply to its
// latest request, and gives up after kHostWaitUs; the controller answers its requests in order,
// late or never. A reply is checked as the host checks it (against the request it waits on) and
// paired with the request it answers: a record reply by the index it echoes (after a late reply
// an earlier request's), any other by its command. A request that expects no reply
// (write-only) is not waited on.
class ExchangePairing {
  public:
    // The host sent a request. If it was still waiting on the one before and nothing at all
    // came back, it has given up on it: that wait is returned as a NoReply.
    std::optional<DecodedFrame> on_request(const DecodedFrame& request);
    // Sets the reply's request_code (the host's), reply_after_us and its pairing; the host's
    // wait ends.
    void on_reply(DecodedFrame& reply);
    // Bytes of no frame came back: the host's wait did not go unanswered.
    void on_reply_noise() { heard_ = true; }
    // The host's wait, once it has lasted kHostWaitUs at now_us with nothing back: a NoReply.
    std::optional<DecodedFrame> expire(std::int64_t now_us);
    // The host's read ended with nothing (a trace's "receive 0 of N bytes"): a NoReply.
    std::optional<DecodedFrame> host_gave_up();
    // The request the host waits on, if any.
    const CommandRow* awaited() const { return awaited_ ? latest_.command : nullptr; }
    std::optional<std::uint8_t> awaited_code() const;

  private:
    struct Sent {
        std::uint64_t number = 0;  // in the order sent
        std::uint8_t code = 0;
        const CommandRow* command = nullptr;
        std::optional<std::int64_t> end_us;
        std::optional<std::uint32_t> index;
    };
    std::optional<DecodedFrame> stop_waiting();
    void pair(DecodedFrame& reply);

    Sent latest_;
    bool awaited_ = false;  // the host reads a reply to latest_
    bool heard_ = false;    // something came back since latest_
    std::uint64_t sent_ = 0;
    std::deque<Sent> unanswered_;  // requests that expect a reply and have none, oldest first
};

class FrameDecoder {
  public:
    // Bytes seen in one direction, at the caller's time (microseconds; none when unknown).
    // Returns what they complete, in order. A request byte cuts a reply still arriving: the
    // host has given up on it.
    std::vector<DecodedFrame> feed(FrameDirection direction, std::span<const std::uint8_t> bytes,
                                   std::optional<std::int64_t> time_us = std::nullopt);
    // Reports whatever one direction holds as cut or noise: the input ended or the line went
    // quiet.
    std::vector<DecodedFrame> flush(FrameDirection direction);
    std::vector<DecodedFrame> flush_all();
    // Bytes held in a direction, waiting for the rest of a frame.
    std::size_t pending(FrameDirection direction) const;
    // The caller's time of the last byte held in a direction.
    std::optional<std::int64_t> pending_since(FrameDirection direction) const;
    // A NoReply once the host's wait has lasted kHostWaitUs at now_us with nothing back.
    std::vector<DecodedFrame> expire(std::int64_t now_us);
    // A NoReply when the host's read ended with nothing back (a trace's receive line).
    std::vector<DecodedFrame> host_gave_up();

  private:
    // Bytes taken are skipped by moving head, and dropped only when more arrive, so that a
    // long run of frames costs time in proportion to its length.
    struct Stream {
        DecodedBytes buffer;
        std::vector<std::optional<std::int64_t>> times;  // the caller's time of each byte
        std::size_t head = 0;                            // the first byte still held

        std::span<const std::uint8_t> held() const { return std::span(buffer).subspan(head); }
    };

    Stream& stream(FrameDirection d) { return streams_[d == FrameDirection::Request ? 0 : 1]; }
    const Stream& stream(FrameDirection d) const {
        return streams_[d == FrameDirection::Request ? 0 : 1];
    }
    // Reports every whole frame and stretch of noise held; at_end: no more bytes will come.
    void scan(FrameDirection direction, bool at_end, std::vector<DecodedFrame>& out);
    // Reports the first count bytes held as noise or a cut frame.
    void take(FrameDirection direction, DecodedKind kind, std::size_t count,
              std::vector<DecodedFrame>& out);
    void stamp(FrameDirection direction, std::size_t count, DecodedFrame& f) const;
    void erase_front(FrameDirection direction, std::size_t count);
    void emit(DecodedFrame frame, std::vector<DecodedFrame>& out);
    std::size_t frame_size(FrameDirection direction, std::span<const std::uint8_t> buffer) const;

    Stream streams_[2];
    ExchangePairing pairing_;
};

// Decodes one whole frame (bytes start with the start marker and hold at least 11 bytes).
// request_code is the command of the request a reply answers (none: it is not compared).
DecodedFrame decode_frame(FrameDirection direction, std::span<const std::uint8_t> bytes,
                          std::optional<std::uint8_t> request_code);

}  // namespace decoder
