#include "tools/decoder/frame_decoder.h"

#include <algorithm>

#include "tools/decoder/frame_fields.h"

namespace decoder {
namespace {

using ventrix::find_command;
using ventrix::FrameChecks;
using ventrix::kEndMarker;
using ventrix::kFrameOverhead;
using ventrix::kHostAddress;
using ventrix::kPayloadOffset;
using ventrix::kStartMarker;
using ventrix::payload_checks;

constexpr std::size_t kMarkerSize = kStartMarker.size();

// The first position at or after from where the start marker begins, counting a marker cut off
// by the end of the buffer; buffer.size() when there is none.
std::size_t marker_position(std::span<const std::uint8_t> buffer, std::size_t from) {
    for (std::size_t i = from; i < buffer.size(); ++i) {
        const std::size_t n = std::min(kMarkerSize, buffer.size() - i);
        if (std::equal(kStartMarker.begin(), kStartMarker.begin() + static_cast<long>(n),
                       buffer.begin() + static_cast<long>(i))) {
            return i;
        }
    }
    return buffer.size();
}

// The first whole start marker in [from, before); before when there is none.
std::size_t whole_marker_position(std::span<const std::uint8_t> buffer, std::size_t from,
                                  std::size_t before) {
    for (std::size_t i = from; i < before && i + kMarkerSize <= buffer.size(); ++i) {
        if (std::equal(kStartMarker.begin(), kStartMarker.end(),
                       buffer.begin() + static_cast<long>(i))) {
            return i;
        }
    }
    return before;
}

void read_header(DecodedFrame& f) {
    f.has_header = f.raw.size() >= kPayloadOffset;
    if (!f.has_header) {
        return;
    }
    f.to = f.raw[4];
    f.from = f.raw[5];
    f.code = f.raw[6];
    f.length_byte = f.raw[7];
    f.command = find_command(f.code);
}

// The protocol's own checks: a reply is held to the host's address and, when the request it
// answers was seen, to its command; a request only to its markers and check bytes.
FrameVerdict verdict_of(const DecodedFrame& f) {
    ventrix::FrameExpectation expect;
    if (f.direction == FrameDirection::Reply) {
        expect = {kHostAddress, f.request_code};
    }
    return ventrix::check_frame(f.raw.data(),
                                static_cast<std::uint8_t>(f.raw.size() - kFrameOverhead), expect);
}

DecodedFrame piece(DecodedKind kind, FrameDirection direction, std::span<const std::uint8_t> buffer,
                   std::size_t count) {
    DecodedFrame f;
    f.kind = kind;
    f.direction = direction;
    f.raw.assign(buffer.begin(), buffer.begin() + static_cast<long>(count));
    return f;
}

}  // namespace

const char* direction_name(FrameDirection direction) {
    return direction == FrameDirection::Request ? "request" : "reply";
}

const char* kind_name(DecodedKind kind) {
    switch (kind) {
        case DecodedKind::Frame:
            return "frame";
        case DecodedKind::Cut:
            return "cut";
        case DecodedKind::Noise:
            return "noise";
    }
    return "?";
}

const char* command_name(const DecodedFrame& frame) {
    return frame.command != nullptr ? frame.command->name : "unknown";
}

DecodedFrame decode_frame(FrameDirection direction, std::span<const std::uint8_t> bytes,
                          std::optional<std::uint8_t> request_code) {
    DecodedFrame f;
    f.kind = DecodedKind::Frame;
    f.direction = direction;
    f.raw.assign(bytes.begin(), bytes.end());
    f.expected_size = bytes.size();
    read_header(f);
    const std::size_t n = bytes.size() - kFrameOverhead;
    const std::uint8_t* payload = bytes.data() + kPayloadOffset;
    f.payload.assign(payload, payload + n);
    const FrameChecks checks = payload_checks(payload, n);
    f.x = {checks.x, payload[n]};
    f.s = {checks.s, payload[n + 1]};
    f.end = {kEndMarker, payload[n + 2]};
    if (direction == FrameDirection::Reply) {
        f.request_code = request_code;
    }
    f.verdict = verdict_of(f);
    decode_fields(f);
    if (f.length_byte != n) {
        // The host reads a reply by the length it expects, not by this byte.
        f.note += std::string(f.note.empty() ? "" : "; ") + "length byte " +
                  std::to_string(f.length_byte) + ", payload " + std::to_string(n);
    }
    return f;
}

void ExchangePairing::on_request(const DecodedFrame& request) {
    awaited_command_ = request.command;
    awaited_code_ = request.code;
    awaited_ = request.command == nullptr || !request.command->write_only;
    request_end_us_ = request.end_us;
}

void ExchangePairing::on_reply(DecodedFrame& reply) {
    if (!awaited_) {
        return;
    }
    reply.request_code = awaited_code_;
    if (request_end_us_ && reply.start_us) {
        reply.reply_after_us = *reply.start_us - *request_end_us_;
    }
    awaited_ = false;
}

std::optional<std::uint8_t> ExchangePairing::awaited_code() const {
    return awaited_ ? std::optional<std::uint8_t>(awaited_code_) : std::nullopt;
}

std::vector<DecodedFrame> FrameDecoder::feed(FrameDirection direction,
                                             std::span<const std::uint8_t> bytes,
                                             std::optional<std::int64_t> time_us) {
    std::vector<DecodedFrame> out;
    if (bytes.empty()) {
        return out;
    }
    if (direction == FrameDirection::Request && pending(FrameDirection::Reply) > 0) {
        out = flush(FrameDirection::Reply);
    }
    Stream& st = stream(direction);
    st.buffer.erase(st.buffer.begin(), st.buffer.begin() + static_cast<long>(st.head));
    st.times.erase(st.times.begin(), st.times.begin() + static_cast<long>(st.head));
    st.head = 0;
    st.buffer.insert(st.buffer.end(), bytes.begin(), bytes.end());
    st.times.insert(st.times.end(), bytes.size(), time_us);
    scan(direction, false, out);
    return out;
}

std::vector<DecodedFrame> FrameDecoder::flush(FrameDirection direction) {
    std::vector<DecodedFrame> out;
    Stream& st = stream(direction);
    scan(direction, true, out);
    while (!st.held().empty()) {
        // What is held starts with (the start of) a start marker: a frame that stopped
        // arriving, which may hide a whole one behind its start.
        const auto held = st.held();
        take(direction, DecodedKind::Cut, whole_marker_position(held, 1, held.size()), out);
        scan(direction, true, out);
    }
    return out;
}

std::vector<DecodedFrame> FrameDecoder::flush_all() {
    std::vector<DecodedFrame> out = flush(FrameDirection::Request);
    std::vector<DecodedFrame> replies = flush(FrameDirection::Reply);
    out.insert(out.end(), std::make_move_iterator(replies.begin()),
               std::make_move_iterator(replies.end()));
    return out;
}

std::size_t FrameDecoder::pending(FrameDirection direction) const {
    return stream(direction).held().size();
}

std::optional<std::int64_t> FrameDecoder::pending_since(FrameDirection direction) const {
    const Stream& st = stream(direction);
    return st.held().empty() ? std::nullopt : st.times.back();
}

std::size_t FrameDecoder::frame_size(FrameDirection direction,
                                     std::span<const std::uint8_t> buffer) const {
    const std::size_t by_length_byte = buffer[7] + kFrameOverhead;
    if (direction == FrameDirection::Request) {
        return by_length_byte;
    }
    const CommandSpec* row = pairing_.awaited();
    if (row == nullptr) {
        row = find_command(buffer[6]);
    }
    return row != nullptr && row->reply_length > 0 ? row->reply_length + kFrameOverhead
                                                   : by_length_byte;
}

void FrameDecoder::scan(FrameDirection direction, bool at_end, std::vector<DecodedFrame>& out) {
    Stream& st = stream(direction);
    for (;;) {
        const std::size_t start = marker_position(st.held(), 0);
        if (start > 0) {
            take(direction, DecodedKind::Noise, start, out);
        }
        const auto held = st.held();
        if (held.size() < kPayloadOffset) {
            return;  // nothing, or a header still arriving
        }
        const std::size_t size = frame_size(direction, held);
        if (held.size() < size) {
            return;
        }
        DecodedFrame f = decode_frame(direction, held.first(size), pairing_.awaited_code());
        // A frame that fails its checks and holds a start marker is most likely one that
        // stopped arriving, followed by the next. A marker that may begin in its last bytes is
        // waited for, so that how the bytes arrive does not change what is found.
        const std::size_t next =
            f.verdict == FrameVerdict::Ok ? held.size() : marker_position(held, 1);
        if (next < size) {
            if (next + kMarkerSize <= held.size()) {
                take(direction, DecodedKind::Cut, next, out);
                continue;
            }
            if (!at_end) {
                return;
            }
        }
        stamp(direction, size, f);
        erase_front(direction, size);
        emit(std::move(f), out);
    }
}

void FrameDecoder::stamp(FrameDirection direction, std::size_t count, DecodedFrame& f) const {
    const Stream& st = stream(direction);
    f.start_us = st.times[st.head];
    f.end_us = st.times[st.head + count - 1];
}

void FrameDecoder::erase_front(FrameDirection direction, std::size_t count) {
    Stream& st = stream(direction);
    st.head += count;
    if (st.head == st.buffer.size()) {
        st.buffer.clear();
        st.times.clear();
        st.head = 0;
    }
}

void FrameDecoder::take(FrameDirection direction, DecodedKind kind, std::size_t count,
                        std::vector<DecodedFrame>& out) {
    const Stream& st = stream(direction);
    DecodedFrame f = piece(kind, direction, st.held(), count);
    if (kind == DecodedKind::Cut) {
        read_header(f);
        if (f.has_header) {
            f.expected_size = frame_size(direction, st.held());
        }
    }
    stamp(direction, count, f);
    erase_front(direction, count);
    emit(std::move(f), out);
}

void FrameDecoder::emit(DecodedFrame frame, std::vector<DecodedFrame>& out) {
    if (frame.direction == FrameDirection::Request) {
        if (frame.kind == DecodedKind::Frame) {
            pairing_.on_request(frame);
        }
    } else if (frame.kind != DecodedKind::Noise) {
        // A reply, whole or cut, ends the wait: the host reads one reply per request.
        pairing_.on_reply(frame);
    }
    out.push_back(std::move(frame));
}

}  // namespace decoder
