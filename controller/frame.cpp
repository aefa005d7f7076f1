#include "controller/frame.h"

#include <algorithm>

namespace ventrix {

FrameChecks payload_checks(const std::uint8_t* payload, std::size_t length) {
    std::uint8_t x = 0;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        x = static_cast<std::uint8_t>(x ^ payload[i]);
        sum = static_cast<std::uint8_t>(sum + payload[i]);
    }
    return {x, static_cast<std::uint8_t>(sum + x)};
}

std::size_t build_frame(std::uint8_t to, std::uint8_t from, std::uint8_t command,
                        const std::uint8_t* payload, std::uint8_t length, std::uint8_t* out) {
    std::copy(kStartMarker.begin(), kStartMarker.end(), out);
    out[4] = to;
    out[5] = from;
    out[6] = command;
    out[7] = length;
    std::copy_n(payload, length, out + kPayloadOffset);
    const FrameChecks checks = payload_checks(payload, length);
    out[kPayloadOffset + length] = checks.x;
    out[kPayloadOffset + length + 1] = checks.s;
    out[kPayloadOffset + length + 2] = kEndMarker;
    return length + kFrameOverhead;
}

const char* verdict_name(ReplyVerdict verdict) {
    switch (verdict) {
        case ReplyVerdict::Ok:
            return "ok";
        case ReplyVerdict::BadStartMarker:
            return "bad start marker";
        case ReplyVerdict::BadAddressee:
            return "wrong addressee";
        case ReplyVerdict::BadCommand:
            return "wrong command";
        case ReplyVerdict::BadX:
            return "bad X check byte";
        case ReplyVerdict::BadS:
            return "bad S check byte";
        case ReplyVerdict::BadEndMarker:
            return "bad end marker";
    }
    return "?";
}

ReplyVerdict check_reply(const std::uint8_t* reply, std::uint8_t command,
                         std::uint8_t reply_length) {
    if (!std::equal(kStartMarker.begin(), kStartMarker.end(), reply)) {
        return ReplyVerdict::BadStartMarker;
    }
    if (reply[4] != kHostAddress) {
        return ReplyVerdict::BadAddressee;
    }
    if (reply[6] != command) {
        return ReplyVerdict::BadCommand;
    }
    const std::uint8_t* payload = reply + kPayloadOffset;
    const FrameChecks checks = payload_checks(payload, reply_length);
    if (payload[reply_length] != checks.x) {
        return ReplyVerdict::BadX;
    }
    if (payload[reply_length + 1] != checks.s) {
        return ReplyVerdict::BadS;
    }
    if (payload[reply_length + 2] != kEndMarker) {
        return ReplyVerdict::BadEndMarker;
    }
    return ReplyVerdict::Ok;
}

}  // namespace ventrix
