#include "controller/com_exchange.h"

#include <algorithm>

#include "controller/com_port.h"
#include "controller/controller_trace.h"
#include "controller/frame.h"

namespace ventrix {

int ComExchange(int port, const std::uint8_t* payload, std::uint8_t payload_length,
                std::uint8_t command, std::uint8_t address, std::uint8_t* reply_data,
                std::uint8_t reply_length) {
    if (reply_length > kMaxReplyPayload) {
        return 0;  // the reply would not fit the reply buffer
    }
    // The fill value is neither a start nor an end marker, so a reply cut short by the time-out
    // fails the checks at the start marker or, at the latest, at the end marker.
    std::uint8_t frame[kRequestBufferSize] = {};
    std::uint8_t pucTmp[kReplyBufferSize] = {};
    const std::size_t frame_length =
        build_frame(address, kHostAddress, command, payload, payload_length, frame);

    if (ComOpen(port) != 1) {
        return 0;
    }
    // The counts only explain the verdict in the trace; the checks alone decide.
    const auto request_length = static_cast<std::uint32_t>(frame_length);
    const auto expected = static_cast<std::uint32_t>(reply_length + kFrameOverhead);
    std::uint32_t sent = 0;
    trace_send(frame, frame_length);
    if (ComWrite(frame, request_length, &sent) != 1) {
        trace_verdict({ExchangeEnd::WriteFailed, ReplyVerdict::Ok, sent, request_length});
        ComClose();
        return 0;
    }
    std::uint32_t received = 0;
    const int read = ComRead(pucTmp, expected, &received);
    trace_receive(pucTmp, received, expected);
    if (read != 1) {
        trace_verdict({ExchangeEnd::LineGone, ReplyVerdict::Ok, received, expected});
        ComClose();
        return 0;
    }
    const ReplyVerdict verdict = check_reply(pucTmp, command, reply_length);
    trace_verdict(judge_reply(verdict, received, expected));
    ComClose();
    if (verdict != ReplyVerdict::Ok) {
        return 0;
    }
    std::copy_n(pucTmp + kPayloadOffset, reply_length, reply_data);
    return 1;
}

}  // namespace ventrix
