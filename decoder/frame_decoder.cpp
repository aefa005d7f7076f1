#include "decoder/frame_decoder.h"

#include <algorithm>

#include "controller/frame_scan.h"
#include "decoder/frame_fields.h"

namespace decoder {
namespace {

using ventrix::find_command;
using ventrix::FrameChecks;
using ventrix::kEndMarker;
using ventrix::kFrameOverhead;
using ventrix::kHostAddress;
using ventrix::kPayloadOffset;
using ventrix::kStartMarker;
using ventrix::marker_position;
using ventrix::payload_checks;
using ventrix::whole_marker_position;

constexpr std::size_t kMarkerSize = kStartMarker.size();

// Requests still awaiting an answer that are kept, and for how long: a controller may answer a
// minute late, but no later.
constexpr std::size_t kUnansweredKept = 16;
constexpr std::int64_t kForgetUs = 60'000'000;

std::string no_reply_note() {
    return "no reply \u2014 the host gave up at " + std::to_string(ventrix::kReadBudgetMs) + " ms";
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
        case DecodedKind::NoReply:
            return "no-reply";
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

std::optional<DecodedFrame> ExchangePairing::on_request(const DecodedFrame& request) {
    std::optional<DecodedFrame> gone = stop_waiting();
    latest_ = {++sent_, request.code, request.command, request.end_us, record_index(request)};
    awaited_ = request.command == nullptr || !request.command->write_only;
    heard_ = false;
    if (awaited_) {
        // Requests answered by nothing are forgotten after a while, and there are few of them.
        while (!unanswered_.empty() &&
               (unanswered_.size() >= kUnansweredKept ||
                (request.end_us && unanswered_.front().end_us &&
                 *request.end_us - *unanswered_.front().end_us > kForgetUs))) {
            unanswered_.pop_front();
        }
        unanswered_.push_back(latest_);
    }
    return gone;
}

void ExchangePairing::on_reply(DecodedFrame& reply) {
    if (awaited_) {
        reply.request_code = latest_.code;  // what the host holds the reply to
    }
    awaited_ = false;
    heard_ = true;
    pair(reply);
}

void ExchangePairing::pair(DecodedFrame& reply) {
    const std::optional<std::uint32_t> echoed = record_index(reply);
    auto answered = unanswered_.end();
    if (reply.has_header) {
        // The record index a reply echoes names its request. Without one (or with one that
        // names none), a reply that came after a wait the host gave up on may answer either
        // request (a controller may answer late, or never): the newer is taken, as the host
        // takes it.
        const auto newest = [&](auto matches) {
            const auto found = std::find_if(unanswered_.rbegin(), unanswered_.rend(), matches);
            return found == unanswered_.rend() ? unanswered_.end() : std::prev(found.base());
        };
        answered = newest(
            [&](const Sent& s) { return s.code == reply.code && echoed && s.index == echoed; });
        if (answered == unanswered_.end()) {
            answered = newest([&](const Sent& s) { return s.code == reply.code; });
        }
    } else if (reply.request_code && !unanswered_.empty() &&
               unanswered_.back().number == latest_.number) {
        answered = unanswered_.end() - 1;  // too short to tell: the host's
    }
    if (answered == unanswered_.end()) {
        // Nothing waits for it: it came after the latest request of its command, if any.
        if (reply.has_header && reply.code == latest_.code && latest_.end_us && reply.start_us) {
            reply.reply_after_us = *reply.start_us - *latest_.end_us;
            reply.late = *reply.reply_after_us > kHostWaitUs;
        }
        return;
    }
    if (answered->end_us && reply.start_us) {
        reply.reply_after_us = *reply.start_us - *answered->end_us;
        reply.late = *reply.reply_after_us > kHostWaitUs;
    }
    if (answered->number != latest_.number) {
        reply.answers_earlier = true;
        reply.answered_index = answered->index ? answered->index : echoed;
        reply.answered_at_us = answered->end_us;
    }
    // The controller answers in order: what was sent before this went unanswered.
    unanswered_.erase(unanswered_.begin(), answered + 1);
}

std::optional<DecodedFrame> ExchangePairing::stop_waiting() {
    const bool unanswered = awaited_ && !heard_;
    awaited_ = false;
    if (!unanswered) {
        return std::nullopt;
    }
    DecodedFrame f;
    f.kind = DecodedKind::NoReply;
    f.direction = FrameDirection::Reply;
    f.command = latest_.command;
    f.code = latest_.code;
    f.request_code = latest_.code;
    if (latest_.end_us) {
        f.start_us = *latest_.end_us + kHostWaitUs;
        f.end_us = f.start_us;
    }
    f.note = no_reply_note();
    return f;
}

std::optional<DecodedFrame> ExchangePairing::expire(std::int64_t now_us) {
    if (!awaited_ || heard_ || !latest_.end_us || now_us - *latest_.end_us < kHostWaitUs) {
        return std::nullopt;
    }
    return stop_waiting();
}

std::optional<DecodedFrame> ExchangePairing::host_gave_up() {
    return stop_waiting();
}

std::optional<std::uint8_t> ExchangePairing::awaited_code() const {
    return awaited_ ? std::optional<std::uint8_t>(latest_.code) : std::nullopt;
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
    const CommandRow* row = pairing_.awaited();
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
            if (auto gone = pairing_.on_request(frame)) {
                out.push_back(std::move(*gone));
            }
        }
    } else if (frame.kind == DecodedKind::Noise) {
        pairing_.on_reply_noise();
    } else {
        // A reply, whole or cut, ends the wait: the host reads one reply per request.
        pairing_.on_reply(frame);
    }
    out.push_back(std::move(frame));
}

std::vector<DecodedFrame> FrameDecoder::expire(std::int64_t now_us) {
    std::vector<DecodedFrame> out;
    if (pending(FrameDirection::Reply) == 0) {
        if (auto gone = pairing_.expire(now_us)) {
            out.push_back(std::move(*gone));
        }
    }
    return out;
}

std::vector<DecodedFrame> FrameDecoder::host_gave_up() {
    std::vector<DecodedFrame> out;
    if (pending(FrameDirection::Reply) == 0) {
        if (auto gone = pairing_.host_gave_up()) {
            out.push_back(std::move(*gone));
        }
    }
    return out;
}

}  // namespace decoder
