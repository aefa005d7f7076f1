#include "controller/com_exchange.h"

#include <algorithm>

#include "controller/com_port.h"
#include "controller/controller_trace.h"
#include "controller/frame.h"

namespace ventrix {

ExchangeVerdict ComExchange(int port, const std::uint8_t* payload, std::uint8_t payload_length,
                            std::uint8_t command, std::uint8_t address, std::uint8_t* reply_data,
                            std::uint8_t reply_length) {
    const auto expected = static_cast<std::uint32_t>(reply_length + kFrameOverhead);
    if (reply_length > kMaxReplyPayload) {
        return {ExchangeEnd::ReplyTooLong, FrameVerdict::Ok, 0, expected};
    }
    // The fill value is neither a start nor an end marker, so a reply cut short by the time-out
    // fails the checks at the start marker or, at the latest, at the end marker.
    std::uint8_t request[kRequestBufferSize] = {};
    std::uint8_t reply[kReplyBufferSize] = {};
    const std::size_t frame_length =
        build_frame(address, kHostAddress, command, payload, payload_length, request);

    const PortResult opened = ComOpen(port);
    if (!opened.ok()) {
        return {ExchangeEnd::OpenFailed, FrameVerdict::Ok, 0, 0, opened.error};
    }
    // The counts only explain the verdict in the trace; the checks alone decide.
    const auto request_length = static_cast<std::uint32_t>(frame_length);
    trace_send(request, frame_length);
    const PortResult sent = ComWrite(request, request_length);
    if (!sent.ok()) {
        const ExchangeVerdict v{ExchangeEnd::WriteFailed, FrameVerdict::Ok, sent.count,
                                request_length, sent.error};
        trace_verdict(v);
        ComClose();
        return v;
    }
    const PortResult read = ComRead(reply, expected);
    trace_receive(reply, read.count, expected);
    if (read.status == PortStatus::Failed) {
        const ExchangeVerdict v{ExchangeEnd::LineGone, FrameVerdict::Ok, read.count, expected,
                                read.error};
        trace_verdict(v, reply, read.count);
        ComClose();
        return v;
    }
    // A read that timed out is judged like any other: its short reply fails the checks.
    const ExchangeVerdict v =
        judge_reply(check_reply(reply, command, reply_length), read.count, expected);
    trace_verdict(v, reply, read.count);
    ComClose();
    if (v.ok()) {
        std::copy_n(reply + kPayloadOffset, reply_length, reply_data);
    }
    return v;
}

}  // namespace ventrix
