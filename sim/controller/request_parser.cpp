#include "sim/controller/request_parser.h"

#include <algorithm>

#include "controller/frame.h"

namespace sim {
namespace {

using ventrix::kFrameOverhead;
using ventrix::kPayloadOffset;
using ventrix::kStartMarker;

// The first position at or after from where the start marker begins, counting a marker cut
// off by the end of the buffer; buffer.size() when there is none.
std::size_t marker_position(const Bytes& buffer, std::size_t from) {
    for (std::size_t i = from; i < buffer.size(); ++i) {
        const std::size_t n = std::min(kStartMarker.size(), buffer.size() - i);
        if (std::equal(kStartMarker.begin(), kStartMarker.begin() + static_cast<long>(n),
                       buffer.begin() + static_cast<long>(i))) {
            return i;
        }
    }
    return buffer.size();
}

// Why a complete frame at the front of buffer is not a request; nullptr when it is one.
const char* frame_fault(const Bytes& buffer, std::uint8_t n) {
    const std::uint8_t* payload = buffer.data() + kPayloadOffset;
    const ventrix::FrameChecks checks = ventrix::payload_checks(payload, n);
    if (payload[n] != checks.x) {
        return "bad X";
    }
    if (payload[n + 1] != checks.s) {
        return "bad S";
    }
    if (payload[n + 2] != ventrix::kEndMarker) {
        return "bad end marker";
    }
    return nullptr;
}

ParseEvent request_event(const Bytes& buffer, std::size_t total) {
    ParseEvent e;
    e.is_request = true;
    e.request.to = buffer[4];
    e.request.from = buffer[5];
    e.request.command = buffer[6];
    e.request.payload.assign(buffer.begin() + kPayloadOffset,
                             buffer.begin() + static_cast<long>(total - 3));
    e.request.raw.assign(buffer.begin(), buffer.begin() + static_cast<long>(total));
    return e;
}

ParseEvent rejected_event(Bytes bytes, std::string reason) {
    ParseEvent e;
    e.rejected = {std::move(bytes), std::move(reason)};
    return e;
}

// Removes the first count bytes of buffer and returns them.
Bytes take_front(Bytes& buffer, std::size_t count) {
    Bytes front(buffer.begin(), buffer.begin() + static_cast<long>(count));
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(count));
    return front;
}

}  // namespace

std::vector<ParseEvent> RequestParser::feed(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    std::vector<ParseEvent> out;
    scan(out);
    return out;
}

std::vector<ParseEvent> RequestParser::flush() {
    std::vector<ParseEvent> out;
    while (!buffer_.empty()) {
        report_junk(out);
        // A frame that stopped arriving may hide a whole one behind its start.
        out.push_back(
            rejected_event(take_front(buffer_, marker_position(buffer_, 1)), "incomplete frame"));
        scan(out);
    }
    report_junk(out);
    return out;
}

void RequestParser::scan(std::vector<ParseEvent>& out) {
    for (;;) {
        Bytes noise = take_front(buffer_, marker_position(buffer_, 0));
        junk_.insert(junk_.end(), noise.begin(), noise.end());
        if (buffer_.size() < kStartMarker.size()) {
            return;  // nothing, or a start marker still arriving
        }
        report_junk(out);
        if (buffer_.size() < kPayloadOffset) {
            return;
        }
        const std::uint8_t n = buffer_[7];
        const std::size_t total = n + kFrameOverhead;
        if (buffer_.size() < total) {
            return;
        }
        if (const char* fault = frame_fault(buffer_, n)) {
            // Resynchronise on the next start marker, which may lie inside this frame.
            out.push_back(rejected_event(take_front(buffer_, marker_position(buffer_, 1)), fault));
            continue;
        }
        out.push_back(request_event(buffer_, total));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(total));
    }
}

void RequestParser::report_junk(std::vector<ParseEvent>& out) {
    if (!junk_.empty()) {
        out.push_back(rejected_event(std::move(junk_), "noise before a start marker"));
        junk_.clear();
    }
}

}  // namespace sim
