#include "sim/controller/request_parser.h"

#include <algorithm>

#include "controller/frame_scan.h"

namespace sim {
namespace {

using ventrix::kPayloadOffset;
using ventrix::kStartMarker;
using ventrix::marker_position;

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
        const ventrix::ScannedRequest frame = ventrix::scan_request(buffer_);
        if (!frame.whole) {
            return;
        }
        if (frame.verdict != ventrix::FrameVerdict::Ok) {
            // Resynchronise on the next start marker, which may lie inside this frame.
            out.push_back(rejected_event(take_front(buffer_, marker_position(buffer_, 1)),
                                         ventrix::verdict_name(frame.verdict)));
            continue;
        }
        const std::size_t total = frame.size;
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
