/*
 * Builds the 14-byte request frame on the first call and hands out the same static storage from
 * then on, so callers must not free it.
 */
#include <array>

#include "benchmarks/measured_exchange.h"
#include "benchmarks/reference_exchanges.h"
#include "controller/frame.h"

namespace benchmarks {

const std::uint8_t* measured_request() {
    static const std::array<std::uint8_t, kRequestFrameLength> frame = [] {
        std::array<std::uint8_t, kRequestFrameLength> f{};
        ventrix::build_frame(kAddress, ventrix::kHostAddress, kCommand, kRequestPayload.data(),
                             static_cast<std::uint8_t>(kRequestPayload.size()), f.data());
        return f;
    }();
    return frame.data();
}

// Takes no length, so the caller must pass a buffer of kReplyFrameLength bytes.
bool reply_is_valid(const std::uint8_t* reply) {
    return ventrix::check_reply(reply, kCommand, kReplyPayloadLength) == ventrix::FrameVerdict::Ok;
}

}  // namespace benchmarks
